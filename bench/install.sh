#!/usr/bin/env bash
# Install benchmark: a small release (one 100 MiB file and 50 small files; INSTALL_BENCH_MIB for
# another size of the big one) published with launcher-publish and served with its gate answer by
# the private nginx (TLS + HTTP/2, tests/fixtures/serve-nginx). Peers, in INSTALL_BENCH_ROUNDS
# (default 3) interleaved rounds, each round in a rotated order:
#   ours      launcher.exe --console --yes --no-play in a fresh launcher folder: it checks itself,
#             asks the gate, fetches the map and installs the game (every file md5-checked)
#   curl+md5  curl --parallel --parallel-max 5 fetching the same files, then md5sum -c over them
# Each round's install is checked against the release afterwards (untimed). Prints every round,
# the medians, the launcher's time from the start of its gate request to the start of its first
# game-file request (nginx's access log: answer end minus request time), and last the line
# "install: ratio R vs curl+md5 (ours A s, curl+md5 B s)" with R = B / A.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source_dir=${LAUNCHER_SOURCE:-$repo}
big_mib=${INSTALL_BENCH_MIB:-100}
rounds=${INSTALL_BENCH_ROUNDS:-3}
build=$repo/build-bench
data=$build/install-data-$big_mib
mkdir -p "$build"

echo "== build (Release) launcher.exe, launcher-publish" >&2
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null
cmake --build "$build" --target launcher_exe launcher-publish >/dev/null
launcher_exe=$build/bin/launcher.exe
publish=$build/bin/launcher-publish

echo "== release: one $big_mib MiB file and 50 small files in $data" >&2
release=$data/release
if [[ ! -f $data/done ]]; then
  rm -rf "$data"
  mkdir -p "$release/KELP_Data/StreamingAssets" "$release/KELP_Data/Managed"
  head -c $((big_mib * 1048576)) /dev/urandom >"$release/KELP_Data/StreamingAssets/world.bundle"
  head -c 120000 /dev/urandom >"$release/KELP.exe"
  for i in $(seq 1 49); do
    head -c $((2048 * i + 17)) /dev/urandom >"$release/KELP_Data/Managed/module$i.dll"
  done
  (cd "$release" && find . -type f | sed 's|^\./||' | sort >"$data/files.txt")
  (cd "$release" && xargs -d '\n' md5sum <"$data/files.txt" >"$data/md5.txt")
  touch "$data/done"
fi
count=$(wc -l <"$data/files.txt")
bytes=$(cd "$release" && xargs -d '\n' stat -c %s <"$data/files.txt" | awk '{s += $1} END {print s}')

# shellcheck source=bench/lib/world.sh
source "$here/lib/world.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-install.XXXXXX")
cleanup() {
  world_stop
  rm -rf "$work"
}
# INSTALL_BENCH_KEEP=1 keeps the work folder (mirror, launcher folder, nginx log) for a look.
[[ -n ${INSTALL_BENCH_KEEP:-} ]] || trap cleanup EXIT
world_serve
log=$work/nginx/access.log
world_publish "$publish" "$release" 10077_1_0 game
world_gate game

# A launcher folder as a player has it after unpacking: this build (served as the current
# launcher) and the settings naming the local gate and its CA.
template=$work/launcher-template
world_user "$work"
world_launcher "$launcher_exe" "$template"

out=$work/out
awk -v u="$url/game" -v o="$out" '{print "url = \"" u "/" $0 "\"\noutput = \"" o "/" $0 "\""}' \
  "$data/files.txt" >"$work/curl-config.txt"

check() {  # check DIR: every file of the release with its md5
  (cd "$1" && md5sum --quiet -c "$data/md5.txt") >&2
}

# From the log lines of one run ("uri status bytes "range" connection requests msec request_time
# ..."), in ms after the start of the launcher's gate request: the start of its first game-file
# request and the end of its last one, as "first last".
file_times_ms() {
  awk '
    function started() { return $7 - $8 }
    function game_file() {
      return $1 ~ /^\/game\// && $1 != "/game/version_map.txt" && $1 !~ /^\/game\/(patchs|gate)\//
    }
    $1 == "/get/urls" && gate == "" { gate = started() }
    game_file() && first == "" { first = started() }
    game_file() && $7 > last { last = $7 }
    END {
      if (gate == "" || first == "") print "nan nan"
      else printf "%.0f %.0f\n", (first - gate) * 1000, (last - gate) * 1000
    }
  ' "$1"
}

run() {  # run NAME ROUND: timed, then checked; prints "name seconds cpu first_ms last_ms"
  local name=$1 round=$2 target times="- -" lines
  rm -rf "$out" "$work/launcher"
  mkdir -p "$out"
  sync
  echo "-- round $round: $name" >&2
  lines=$(wc -l <"$log")
  case $name in
    ours)
      cp -r "$template" "$work/launcher"
      target=$work/launcher/"Saltmarch Game"
      python3 "$here/download/measure.py" "$work/measure.txt" \
        "$work/launcher/launcher.exe" --console --yes --no-play </dev/null >"$work/$name.log" 2>&1 ||
        { tail -20 "$work/$name.log" >&2; echo "$name failed" >&2; exit 1; }
      tail -n +$((lines + 1)) "$log" >"$work/run-log.txt"
      times=$(file_times_ms "$work/run-log.txt")
      ;;
    curl+md5)
      target=$out
      python3 "$here/download/measure.py" "$work/measure.txt" bash -c "curl --silent \
        --show-error --fail --http2 --parallel --parallel-max 5 --create-dirs --cacert '$ca' \
        -K '$work/curl-config.txt' && cd '$out' && md5sum --quiet -c '$data/md5.txt'" \
        >"$work/$name.log" 2>&1 ||
        { tail -20 "$work/$name.log" >&2; echo "$name failed" >&2; exit 1; }
      ;;
  esac
  check "$target"
  read -r wall cpu _ <"$work/measure.txt"
  echo "$name $wall $cpu $times"
}

median() {  # median: the middle of the numbers on stdin (mean of the two middle ones if even)
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

peers=(ours curl+md5)
: >"$work/results.txt"
for ((round = 1; round <= rounds; ++round)); do
  for ((i = 0; i < ${#peers[@]}; ++i)); do
    name=${peers[$(((i + round - 1) % ${#peers[@]}))]}
    line=$(run "$name" "$round")
    echo "$round $line" >>"$work/results.txt"
  done
done

printf 'release: %d files, %.1f MB; server: nginx TLS + HTTP/2 on 127.0.0.1; %d rounds\n' \
  "$count" "$(awk -v b="$bytes" 'BEGIN {print b / 1e6}')" "$rounds"
# The last two columns (ours only) count from the start of the gate request: the first game-file
# request's start and the last one's end; the rest of the wall time is start-up before the gate,
# the md5 checks and the install after the last byte.
printf '%-9s %6s %8s %8s %14s %14s\n' tool round "wall s" "CPU s" "first file ms" "last byte ms"
sort -k2,2 -k1,1n -s "$work/results.txt" | while read -r r n w c f l; do
  printf '%-9s %6s %8s %8s %14s %14s\n' "$n" "$r" "$w" "$c" "$f" "$l"
done
declare -A wall
echo "medians:"
for name in "${peers[@]}"; do
  w=$(awk -v n="$name" '$2 == n {print $3}' "$work/results.txt" | median)
  c=$(awk -v n="$name" '$2 == n {print $4}' "$work/results.txt" | median)
  f=- l=-
  if [[ $name == ours ]]; then
    f=$(awk '$2 == "ours" {print $5}' "$work/results.txt" | median)
    l=$(awk '$2 == "ours" {print $6}' "$work/results.txt" | median)
  fi
  wall[$name]=$w
  printf '%-9s %6s %8s %8s %14s %14s\n' "$name" median "$w" "$c" "$f" "$l"
done
first=$(awk '$2 == "ours" {print $5}' "$work/results.txt" | median)
echo "first game-file request: ${first} ms after the start of the gate request (median; goal <= 60)"
awk -v a="${wall[ours]}" -v b="${wall[curl+md5]}" \
  'BEGIN {printf "install: ratio %.2f vs curl+md5 (ours %.2f s, curl+md5 %.2f s)\n", b / a, a, b}'
