#!/usr/bin/env bash
# Download benchmark: a release of about 1 GiB (bench/download/make_release.py; DOWNLOAD_BENCH_MIB
# for another size) served by the private nginx (TLS + HTTP/2, tests/fixtures/serve-nginx) and
# downloaded by our engine (launcher_download_tool: DownloadManager ticked every 2 ms like the
# worker, every file checked by md5), by aria2c -x5 -s5 -k32M -j5 given the md5 of every file
# (so it verifies what it fetched, as we do), by curl --parallel --parallel-max 5 (checks
# nothing) and by the same curl followed by md5sum over every file. The peers run in
# DOWNLOAD_BENCH_ROUNDS (default 3) interleaved rounds, each round in a rotated order, so that a
# neighbour's burst on a shared machine hits every peer alike; each round's result is checked by
# md5 afterwards (untimed). Prints every round, then the median of each figure per peer, our
# longest worker tick over all rounds, and last the ratio line of the medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source_dir=${LAUNCHER_SOURCE:-$repo}
size_mib=${DOWNLOAD_BENCH_MIB:-1024}
rounds=${DOWNLOAD_BENCH_ROUNDS:-3}
build=$repo/build-bench
data=$build/download-data-$size_mib
work=$build/download-run
mkdir -p "$build"

echo "== build (Release) launcher_download_tool" >&2
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null
cmake --build "$build" --target launcher_download_tool >/dev/null
tool=$build/bin/launcher_download_tool

echo "== release of about $size_mib MiB in $data" >&2
python3 "$here/download/make_release.py" "$data" "$size_mib"
list=$data/list.txt
bytes=$(awk '{s += $3} END {printf "%.0f\n", s}' "$list")
count=$(wc -l <"$list")

state=$(mktemp -d "${TMPDIR:-/tmp}/bench-nginx.XXXXXX")
inputs=$(mktemp -d "${TMPDIR:-/tmp}/bench-inputs.XXXXXX")
cleanup() {
  "$repo/tests/fixtures/serve-nginx" stop "$state" || true
  rm -rf "$state" "$work" "$inputs"
}
trap cleanup EXIT
"$repo/tests/fixtures/serve-nginx" start "$data/files" "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/server.env"

out=$work/out
# aria2c's input file: one URL per file with its options, the md5 among them.
awk -v u="$url" -v o="$out" '{print u "/" $1 "\n  out=" $1 "\n  dir=" o "\n  checksum=md5=" $2}' \
  "$list" >"$inputs/aria2-input.txt"
awk -v u="$url" -v o="$out" '{print "url = \"" u "/" $1 "\"\noutput = \"" o "/" $1 "\""}' "$list" \
  >"$inputs/curl-config.txt"

check() {  # check DIR: every file of the list with its md5
  (cd "$1" && awk '{print $2 "  " $1}' "$list" | md5sum --quiet -c -) >&2
}

set_command() {  # set_command NAME: the command line of one peer into `command`
  case $1 in
    ours) command=("$tool" --base "$url" --list "$list" --out "$out" --ca "$ca" --save "$work") ;;
    aria2c) command=(aria2c -x5 -s5 -k32M -j5 --ca-certificate="$ca" --check-certificate=true
      --console-log-level=warn --summary-interval=0 --download-result=hide
      --auto-file-renaming=false --allow-overwrite=true -i "$inputs/aria2-input.txt") ;;
    curl) command=(curl --silent --show-error --fail --http2 --parallel --parallel-max 5
      --create-dirs --cacert "$ca" -K "$inputs/curl-config.txt") ;;
    curl+md5) command=(bash -c "curl --silent --show-error --fail --http2 --parallel \
      --parallel-max 5 --create-dirs --cacert '$ca' -K '$inputs/curl-config.txt' &&
      cd '$out' && awk '{print \$2 \"  \" \$1}' '$list' | md5sum --quiet -c -") ;;
  esac
}

run() {  # run NAME ROUND: timed, then checked; prints "name mbps cpu rss_mib"
  local name=$1 round=$2 command
  set_command "$name"
  rm -rf "$work" && mkdir -p "$out"
  sync
  echo "-- round $round: $name" >&2
  python3 "$here/download/measure.py" "$work/measure.txt" "${command[@]}" >"$work/$name.log" 2>&1 ||
    { tail -20 "$work/$name.log" >&2; echo "$name failed" >&2; exit 1; }
  if [[ $name == ours ]]; then
    sed -n 's/.*longest_tick_ms=\([0-9.]*\).*/\1/p' "$work/ours.log" >>"$inputs/ticks.txt"
  fi
  check "$out"
  read -r wall cpu rss _ <"$work/measure.txt"
  awk -v n="$name" -v b="$bytes" -v w="$wall" -v c="$cpu" -v r="$rss" \
    'BEGIN {printf "%s %.1f %.2f %.1f\n", n, b / w / 1e6, c, r / 1024}'
}

median() {  # median: the middle of the numbers on stdin (mean of the two middle ones if even)
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

peers=(ours aria2c curl curl+md5)
: >"$inputs/results.txt"
for ((round = 1; round <= rounds; ++round)); do
  for ((i = 0; i < ${#peers[@]}; ++i)); do
    name=${peers[$(((i + round - 1) % ${#peers[@]}))]}
    line=$(run "$name" "$round")
    echo "$round $line" >>"$inputs/results.txt"
  done
done

printf 'release: %d files, %.1f MB; server: nginx TLS + HTTP/2 on 127.0.0.1; %d rounds\n' \
  "$count" "$(awk -v b="$bytes" 'BEGIN {print b / 1e6}')" "$rounds"
printf '%-9s %6s %10s %10s %12s\n' tool round "MB/s" "CPU s" "peak MiB"
sort -k2,2 -k1,1n -s "$inputs/results.txt" | while read -r r n m c p; do
  printf '%-9s %6s %10s %10s %12s\n' "$n" "$r" "$m" "$c" "$p"
done
declare -A mbps
echo "medians:"
for name in "${peers[@]}"; do
  m=$(awk -v n="$name" '$2 == n {print $3}' "$inputs/results.txt" | median)
  c=$(awk -v n="$name" '$2 == n {print $4}' "$inputs/results.txt" | median)
  p=$(awk -v n="$name" '$2 == n {print $5}' "$inputs/results.txt" | median)
  mbps[$name]=$m
  printf '%-9s %6s %10s %10s %12s\n' "$name" median "$m" "$c" "$p"
done
echo "longest worker tick (ours, over all rounds): $(sort -g "$inputs/ticks.txt" | tail -1) ms"
awk -v a="${mbps[ours]}" -v b="${mbps[aria2c]}" -v c="${mbps[curl]}" -v d="${mbps[curl+md5]}" \
  -v r="$rounds" 'BEGIN {printf "download: ratio %.2f vs aria2c, medians of %d rounds (ours %.1f MB/s, aria2c %.1f MB/s, curl %.1f MB/s, curl+md5 %.1f MB/s)\n", a / b, r, a, b, c, d}'
