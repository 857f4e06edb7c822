#!/usr/bin/env bash
# Building and painting the main window offscreen from the shipped theme (UI_BENCH_ROUNDS rounds,
# default 20): the cold first round and the medians of the warm ones. A figure to watch; no peer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON \
  -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --target ui_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$root/build-bench/bin/ui_bench" "${UI_BENCH_ROUNDS:-20}"
