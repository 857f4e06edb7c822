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

# shellcheck source=bench/lib/world.sh
source "$here/lib/world.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-idle.XXXXXX")
watcher=
cleanup() {
  [[ -z $watcher ]] || kill "$watcher" 2>/dev/null || true
  world_stop
  rm -rf "$work"
}
trap cleanup EXIT
world_release "$work/release" "$files"
world_serve
world_publish "$publish" "$work/release" 10077_1_0 game
world_gate game
folder=$work/launcher
world_user "$work"
world_launcher "$launcher_exe" "$folder"
echo "== install" >&2
world_install "$folder"

# measure NAME PATTERN: starts the watching launcher, waits for PATTERN in the flow trace (the
# flow has parked), lets it settle, then takes its CPU time over the measuring window.
measure() {
  local name=$1 pattern=$2 trace=$folder/save/dltrace.log
  : >"$trace"
  "$folder/launcher.exe" --console --watch </dev/null >"$work/$name.log" 2>&1 &
  watcher=$!
  wait_for_trace "$trace" "$pattern" "$watcher" || { cat "$work/$name.log" >&2; exit 1; }
  idle_ticks "$watcher" "$seconds"
  watcher=
  awk -v n="$name" -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN {printf "idle %s: %.2f %% of a core (%.2f s CPU over %d s)\n", n, 100 * t / hz / s, t / hz, s}'
}

echo "== parked after the install (${seconds} s)" >&2
measure installed "-> EnterGameState\[game\]"
echo "== parked on a gate error (${seconds} s)" >&2
world_gate none
measure gate-error "-> EnterGameState\[game\] (failed"
