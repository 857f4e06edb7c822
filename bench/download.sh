#!/usr/bin/env bash
# Download benchmark: a release of about 1 GiB (bench/download/make_release.py) served by the
# private nginx (TLS + HTTP/2, tests/fixtures/serve-nginx) and downloaded in one run by our
# engine (launcher_download_tool: DownloadManager ticked every 2 ms like the worker), by
# aria2c -x5 -s5 -k32M -j5 and by curl --parallel --parallel-max 5. Every result is checked by
# md5. Prints MB/s, CPU seconds and peak memory of each, our longest worker tick, and last the
# ratio line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source_dir=${LAUNCHER_SOURCE:-$repo}
build=$repo/build-bench
data=$build/download-data
work=$build/download-run
mkdir -p "$build"

echo "== build (Release) launcher_download_tool" >&2
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null
cmake --build "$build" --target launcher_download_tool >/dev/null
tool=$build/bin/launcher_download_tool

echo "== release of about 1 GiB in $data" >&2
python3 "$here/download/make_release.py" "$data"
list=$data/list.txt
bytes=$(awk '{s += $3} END {print s}' "$list")
count=$(wc -l <"$list")

state=$(mktemp -d "${TMPDIR:-/tmp}/bench-nginx.XXXXXX")
cleanup() {
  "$repo/tests/fixtures/serve-nginx" stop "$state" || true
  rm -rf "$state" "$work"
}
trap cleanup EXIT
"$repo/tests/fixtures/serve-nginx" start "$data/files" "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/server.env"

check() {  # check DIR: every file of the list with its md5
  (cd "$1" && awk '{print $2 "  " $1}' "$list" | md5sum --quiet -c -) >&2
}

run() {  # run NAME CMD...: timed, checked; prints "name mbps cpu rss_mib"
  local name=$1
  shift
  rm -rf "$work" && mkdir -p "$work/out"
  sync
  echo "-- $name" >&2
  python3 "$here/download/measure.py" "$work/measure.txt" "$@" >"$work/$name.log" 2>&1 ||
    { tail -20 "$work/$name.log" >&2; echo "$name failed" >&2; exit 1; }
  check "$work/out"
  read -r wall cpu rss _ <"$work/measure.txt"
  awk -v n="$name" -v b="$bytes" -v w="$wall" -v c="$cpu" -v r="$rss" \
    'BEGIN {printf "%s %.1f %.2f %.1f\n", n, b / w / 1e6, c, r / 1024}'
}

results=()
results+=("$(run ours "$tool" --base "$url" --list "$list" --out "$work/out" --ca "$ca" \
  --save "$work")")
tick=$(sed -n 's/.*longest_tick_ms=\([0-9.]*\).*/\1/p' "$work/ours.log")

awk -v u="$url" -v o="$work/out" '{print u "/" $1 "\n  out=" $1 "\n  dir=" o}' "$list" >"$work/../aria2-input.txt"
results+=("$(run aria2c aria2c -x5 -s5 -k32M -j5 --ca-certificate="$ca" --check-certificate=true \
  --console-log-level=warn --summary-interval=0 --download-result=hide --auto-file-renaming=false \
  --allow-overwrite=true -i "$work/../aria2-input.txt")")

awk -v u="$url" -v o="$work/out" '{print "url = \"" u "/" $1 "\"\noutput = \"" o "/" $1 "\""}' "$list" \
  >"$work/../curl-config.txt"
results+=("$(run curl curl --silent --show-error --fail --http2 --parallel --parallel-max 5 \
  --create-dirs --cacert "$ca" -K "$work/../curl-config.txt")")
# curl checks nothing; the same transfer followed by the md5 check every file gets from us is the
# like-for-like peer of our figure.
results+=("$(run curl+md5 bash -c "curl --silent --show-error --fail --http2 --parallel \
  --parallel-max 5 --create-dirs --cacert '$ca' -K '$work/../curl-config.txt' &&
  cd '$work/out' && awk '{print \$2 \"  \" \$1}' '$list' | md5sum --quiet -c -")")
rm -f "$work/../aria2-input.txt" "$work/../curl-config.txt"

printf 'release: %d files, %.1f MB; server: nginx TLS + HTTP/2 on 127.0.0.1\n' "$count" \
  "$(awk -v b="$bytes" 'BEGIN {print b / 1e6}')"
printf '%-8s %10s %10s %12s\n' tool "MB/s" "CPU s" "peak MiB"
for r in "${results[@]}"; do
  read -r n m c p <<<"$r"
  printf '%-8s %10s %10s %12s\n' "$n" "$m" "$c" "$p"
done
echo "longest worker tick (ours): ${tick} ms"
ours=$(awk '{print $2}' <<<"${results[0]}")
aria=$(awk '{print $2}' <<<"${results[1]}")
curlm=$(awk '{print $2}' <<<"${results[2]}")
awk -v a="$ours" -v b="$aria" -v c="$curlm" \
  'BEGIN {printf "download: ratio %.2f vs aria2c (ours %.1f MB/s, aria2c %.1f MB/s, curl %.1f MB/s)\n", a / b, a, b, c}'
