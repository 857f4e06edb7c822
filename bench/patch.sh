#!/usr/bin/env bash
# Binary patches on a ~256 MiB file (PATCH_BENCH_MIB for another size) with release-like edits:
# Debian's bsdiff/bspatch against launcher-publish's generator and the launcher's two appliers,
# in one run. Prints CPU and wall seconds and peak memory of every step, the patch sizes, each
# applier's peak against its memory budget (exit 1 when one is over), and last the streaming
# applier's ratio line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${PATCH_BENCH_MIB:-256}
work=${PATCH_BENCH_DIR:-$root/build-bench/patch-data}
publish=${PATCH_BENCH_PUBLISH:-}

if [[ -z "$publish" ]]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON \
    -DLAUNCHER_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" --target launcher-publish >/dev/null
  publish="$root/build-bench/bin/launcher-publish"
fi

mkdir -p "$work"
if [[ ! -f "$work/.complete-$size_mib" ]]; then
  rm -f "$work"/*
  python3 "$root/bench/patch/make_pair.py" "$work/old.bin" "$work/new.bin" "$size_mib"
  touch "$work/.complete-$size_mib"
fi
old="$work/old.bin"
new="$work/new.bin"
new_bytes=$(stat -c %s "$new")
printf 'files: old %d bytes, new %d bytes\n' "$(stat -c %s "$old")" "$new_bytes"

# measure NAME COMMAND...: runs the command under /usr/bin/time and keeps its wall seconds, its
# CPU seconds (user + system) and its peak resident KiB. Ratios use CPU seconds: every tool here
# is single-threaded, and on a shared machine wall time measures the neighbours as much as us.
declare -A secs wall peak
measure() {
  local name=$1 user sys
  shift
  cat "$old" "$new" >/dev/null  # page cache warm for every side alike
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.$name" "$@" >/dev/null
  read -r wall[$name] user sys peak[$name] <"$work/time.$name"
  secs[$name]=$(echo "$user + $sys" | bc -l)
  printf '%-18s cpu %8.2f s  wall %8.2f s  peak %7.1f MiB\n' "$name" "${secs[$name]}" \
    "${wall[$name]}" "$(echo "${peak[$name]} / 1024" | bc -l)"
}

measure diff-ours "$publish" diff "$old" "$new" "$work/ours.ztdiff"
measure diff-bsdiff bsdiff "$old" "$new" "$work/theirs.bsdiff"
ours_size=$(stat -c %s "$work/ours.ztdiff")
theirs_size=$(stat -c %s "$work/theirs.bsdiff")
body_size=$(od -An -tu4 -N4 "$work/ours.ztdiff" | tr -d ' ')
printf 'patch sizes: ours %d bytes (body %d), bsdiff %d bytes, ours/bsdiff %.3f\n' \
  "$ours_size" "$body_size" "$theirs_size" "$(echo "$ours_size / $theirs_size" | bc -l)"
printf 'diff: ours %.2f s cpu / %.2f s wall, bsdiff %.2f s cpu / %.2f s wall, speed-up %.2fx cpu, %.2fx wall\n' \
  "${secs[diff-ours]}" "${wall[diff-ours]}" "${secs[diff-bsdiff]}" "${wall[diff-bsdiff]}" \
  "$(echo "${secs[diff-bsdiff]} / ${secs[diff-ours]}" | bc -l)" \
  "$(echo "${wall[diff-bsdiff]} / ${wall[diff-ours]}" | bc -l)"

measure bspatch bspatch "$old" "$work/out.bspatch" "$work/theirs.bsdiff"
measure apply-stream "$publish" apply "$old" "$work/out.stream" "$work/ours.ztdiff"
measure apply-in-memory "$publish" apply "$old" "$work/out.memory" "$work/ours.ztdiff" --in-memory
for out in bspatch stream memory; do
  cmp "$new" "$work/out.$out" || { echo "out.$out differs from new.bin" >&2; exit 1; }
done
rm -f "$work"/out.*
# Memory budgets: the streaming applier holds two 50 MiB work buffers and, for a body of up to
# 64 MiB, the body (and the stored patch while inflating it); a larger body is streamed and not
# held at all. The in-memory one holds the old file, the new file, the body and the stored
# patch. Each gets 10 MiB for the program itself.
mib() { echo "$1 / 1048576" | bc -l; }
over=0
budget_line() {  # budget_line NAME PEAK_KIB BUDGET_MIB
  local peak_mib verdict=within
  peak_mib=$(echo "$2 / 1024" | bc -l)
  if (($(echo "$peak_mib > $3" | bc -l))); then verdict=OVER over=1; fi
  printf '%-16s peak %7.1f MiB, budget %7.1f MiB: %s\n' "$1" "$peak_mib" "$3" "$verdict"
}
held_mib=0
if ((body_size <= 64 * 1048576)); then
  held_mib=$(echo "$(mib "$body_size") + $(mib "$ours_size")" | bc -l)
fi
budget_line apply-stream "${peak[apply-stream]}" "$(echo "$held_mib + 110" | bc -l)"
budget_line apply-in-memory "${peak[apply-in-memory]}" "$(echo "$(mib "$(stat -c %s "$old")") + \
  $(mib "$new_bytes") + $(mib "$body_size") + $(mib "$ours_size") + 10" | bc -l)"
printf 'apply (wall): ours streaming %.2f s, in-memory %.2f s, bspatch %.2f s\n' \
  "${wall[apply-stream]}" "${wall[apply-in-memory]}" "${wall[bspatch]}"
ratio=$(echo "${secs[bspatch]} / ${secs[apply-stream]}" | bc -l)
wall_ratio=$(echo "${wall[bspatch]} / ${wall[apply-stream]}" | bc -l)
ours_mbs=$(echo "$new_bytes / 1000000 / ${secs[apply-stream]}" | bc -l)
theirs_mbs=$(echo "$new_bytes / 1000000 / ${secs[bspatch]}" | bc -l)
printf 'patch: ratio %.2f vs bspatch by CPU time (ours %.1f MB/s, bspatch %.1f MB/s), %.2f by wall time\n' \
  "$ratio" "$ours_mbs" "$theirs_mbs" "$wall_ratio"
exit "$over"
