#!/usr/bin/env bash
# Binary patches on a ~256 MiB file with release-like edits: Debian's bsdiff/bspatch against
# launcher-publish's generator and the launcher's two appliers, in one run. Prints seconds and
# peak memory of every step, the patch sizes, and last the streaming applier's ratio line.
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
printf 'diff (cpu): ours %.2f s, bsdiff %.2f s, speed-up %.2fx\n' "${secs[diff-ours]}" \
  "${secs[diff-bsdiff]}" "$(echo "${secs[diff-bsdiff]} / ${secs[diff-ours]}" | bc -l)"

measure bspatch bspatch "$old" "$work/out.bspatch" "$work/theirs.bsdiff"
measure apply-stream "$publish" apply "$old" "$work/out.stream" "$work/ours.ztdiff"
measure apply-in-memory "$publish" apply "$old" "$work/out.memory" "$work/ours.ztdiff" --in-memory
for out in bspatch stream memory; do
  cmp "$new" "$work/out.$out" || { echo "out.$out differs from new.bin" >&2; exit 1; }
done
rm -f "$work"/out.*
printf 'streaming peak %.1f MiB, body %.1f MiB + 110 MiB = %.1f MiB\n' \
  "$(echo "${peak[apply-stream]} / 1024" | bc -l)" "$(echo "$body_size / 1048576" | bc -l)" \
  "$(echo "$body_size / 1048576 + 110" | bc -l)"
ratio=$(echo "${secs[bspatch]} / ${secs[apply-stream]}" | bc -l)
ours_mbs=$(echo "$new_bytes / 1000000 / ${secs[apply-stream]}" | bc -l)
theirs_mbs=$(echo "$new_bytes / 1000000 / ${secs[bspatch]}" | bc -l)
printf 'patch: ratio %.2f vs bspatch (ours %.1f MB/s, bspatch %.1f MB/s)\n' "$ratio" "$ours_mbs" \
  "$theirs_mbs"
