#!/usr/bin/env bash
# Hashing a 2 GiB game folder (page cache warm): ours (game preparation's listing and parallel
# MD5) against md5sum over the same files, in one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${HASH_BENCH_MIB:-2048}
work=${HASH_BENCH_DIR:-$root/build-bench/hash-data}

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON \
  -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --target hash_bench >/dev/null

if [[ ! -f "$work/.complete-$size_mib" ]]; then
  rm -rf "$work"
  mkdir -p "$work/KELP_Data/StreamingAssets" "$work/KELP_Data/Managed" "$work/save"
  # A realistic mix: a few large asset bundles and many small files.
  big=$((size_mib * 3 / 4 / 6))
  for i in 1 2 3 4 5 6; do
    head -c "$((big * 1048576))" /dev/urandom >"$work/KELP_Data/StreamingAssets/bundle$i.bin"
  done
  rest=$((size_mib - big * 6))
  count=$((rest * 4))
  for i in $(seq 1 "$count"); do
    head -c 262144 /dev/urandom >"$work/KELP_Data/Managed/part$i.dll"
  done
  touch "$work/.complete-$size_mib"
fi

# Warm the page cache, then measure each side.
cat $(find "$work" -type f -not -path "*/save/*") >/dev/null
ours=$("$root/build-bench/bin/hash_bench" "$work")
echo "ours:   $ours"
start=$(date +%s.%N)
find "$work" -type f -not -path "*/save/*" -not -name ".complete-*" -print0 | xargs -0 md5sum >/dev/null
end=$(date +%s.%N)
bytes=$(echo "$ours" | awk '{print $4}')
md5_seconds=$(echo "$end - $start" | bc -l)
ours_mbs=$(echo "$ours" | awk '{print $8}')
md5_mbs=$(echo "$bytes / 1000000 / $md5_seconds" | bc -l)
printf 'md5sum: bytes %s seconds %.3f MB/s %.1f\n' "$bytes" "$md5_seconds" "$md5_mbs"
ratio=$(echo "$ours_mbs / $md5_mbs" | bc -l)
printf 'hash: ratio %.2f vs md5sum (ours %.1f MB/s, md5sum %.1f MB/s)\n' "$ratio" "$ours_mbs" "$md5_mbs"
