#!/usr/bin/env bash
# Idle CPU of the console launcher: a small release (IDLE_BENCH_FILES files) served by the private
# nginx (TLS + HTTP/2, tests/fixtures/serve-nginx) is installed with `launcher.exe --console --yes
# --no-play`; then `launcher.exe --console --watch` runs in that folder and, once its flow has
# parked, its CPU time (utime + stime of /proc/PID/stat) is taken over IDLE_BENCH_SECONDS
# (default 30) seconds. Two parkings:
#   installed   the flow ended in the idle state after checking an up-to-date install
#   gate-error  the gate answers 404: the launcher flow failed and ended quietly in the idle state,
#               whose background checks keep failing
# Prints "idle NAME: X % of a core (T s CPU over S s)". Goal: under 0.5 % of a core.
# IDLE_BENCH_BIN=DIR takes launcher.exe and launcher-publish from DIR (another build, for a
# before/after) instead of building them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source_dir=${LAUNCHER_SOURCE:-$repo}
seconds=${IDLE_BENCH_SECONDS:-30}
files=${IDLE_BENCH_FILES:-20}
build=$repo/build-bench
mkdir -p "$build"

bin=${IDLE_BENCH_BIN:-}
if [[ -z $bin ]]; then
  echo "== build (Release) launcher.exe, launcher-publish" >&2
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null
  cmake --build "$build" --target launcher_exe launcher-publish >/dev/null
  bin=$build/bin
fi
launcher_exe=$bin/launcher.exe
publish=$bin/launcher-publish

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-idle.XXXXXX")
state=$work/nginx
watcher=
cleanup() {
  [[ -z $watcher ]] || kill "$watcher" 2>/dev/null || true
  "$repo/tests/fixtures/serve-nginx" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
release=$work/release
mkdir -p "$release/KELP_Data"
head -c 120000 /dev/urandom >"$release/KELP.exe"
for i in $(seq 1 "$files"); do head -c $((4096 * i)) /dev/urandom >"$release/KELP_Data/f$i.bin"; done

mirror=$work/mirror
mkdir -p "$mirror/get" "$mirror/launcher"
"$repo/tests/fixtures/serve-nginx" start "$mirror" "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/server.env"
"$publish" release --new "$release" --new-version 10077_1_0 --out "$mirror/game" --flat \
  --resource-url "$url/game/" --launcher-url "$url/launcher/" >/dev/null
cp "$mirror/game/gate/default" "$mirror/get/urls"
echo 127.0.0.1 >"$mirror/ip"
echo '{}' >"$mirror/pre_download"

folder=$work/launcher
mkdir -p "$folder/save"
cp "$launcher_exe" "$folder/launcher.exe"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export HOME=$work/home LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
(cd "$folder" && ./launcher.exe make_version 1.0.0 >/dev/null)
cp "$folder/launcher_version_map.txt" "$mirror/launcher/"
cat >"$folder/save/setting.json" <<JSON
{
	"GateURLs" : [ "$url/" ],
	"CaFile" : "$ca",
	"PublicIpURL" : "$url/ip",
	"TrackURL" : "$url/ip",
	"AttributionURL" : "$url/ip"
}
JSON
echo "== install" >&2
"$folder/launcher.exe" --console --yes --no-play </dev/null >"$work/install.log" 2>&1 ||
  { tail -20 "$work/install.log" >&2; echo "install failed" >&2; exit 1; }

cpu_ticks() {  # utime + stime of a process, in clock ticks
  awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat"
}

# measure NAME PATTERN: starts the watching launcher, waits for PATTERN in the flow trace (the
# flow has parked), lets it settle, then takes its CPU time over the measuring window.
measure() {
  local name=$1 pattern=$2 trace=$folder/save/dltrace.log before after
  : >"$trace"
  "$folder/launcher.exe" --console --watch </dev/null >"$work/$name.log" 2>&1 &
  watcher=$!
  for _ in $(seq 1 600); do
    grep -q -e "$pattern" "$trace" 2>/dev/null && break
    kill -0 "$watcher" 2>/dev/null || { cat "$work/$name.log" >&2; echo "$name: launcher ended" >&2; exit 1; }
    sleep 0.1
  done
  grep -q -e "$pattern" "$trace" || { tail -5 "$trace" >&2; echo "$name: never parked" >&2; exit 1; }
  sleep 2
  before=$(cpu_ticks "$watcher")
  sleep "$seconds"
  after=$(cpu_ticks "$watcher")
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  watcher=
  awk -v n="$name" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN {printf "idle %s: %.2f %% of a core (%.2f s CPU over %d s)\n", n, 100 * t / hz / s, t / hz, s}'
}

echo "== parked after the install (${seconds} s)" >&2
measure installed "-> EnterGameState\[game\]"
echo "== parked on a gate error (${seconds} s)" >&2
rm "$mirror/get/urls"
measure gate-error "-> EnterGameState\[game\] (failed"
