#!/usr/bin/env bash
# Hashing a 2 GiB game folder (HASH_BENCH_MIB for another size; page cache warm): ours (game
# preparation's listing and MD5 of every file on every core) against md5sum on every core, the
# fair peer: the files split into one group per core with about equal bytes (largest first),
# each group hashed by one md5sum, the groups run by xargs -P$(nproc). The two run in
# HASH_BENCH_ROUNDS (default 3) interleaved rounds, alternating which goes first; prints every
# round, the medians and last the ratio line of the medians (goal: ours >= 1.0x).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${HASH_BENCH_MIB:-2048}
rounds=${HASH_BENCH_ROUNDS:-3}
work=${HASH_BENCH_DIR:-$root/build-bench/hash-data}
jobs=$(nproc)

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

groups=$(mktemp -d "${TMPDIR:-/tmp}/hash-groups.XXXXXX")
trap 'rm -rf "$groups"' EXIT
# The peer's file groups, made once and untimed (ours lists the folder inside its time).
find "$work" -type f -not -path "*/save/*" -not -name ".complete-*" -printf '%s\t%p\n' | sort -rn |
  awk -F'\t' -v n="$jobs" -v d="$groups" '{
    best = 0
    for (i = 1; i < n; ++i) if (load[i] < load[best]) best = i
    load[best] += $1
    print $2 > (d "/group" best)
  }'

warm() { find "$work" -type f -not -path "*/save/*" -print0 | xargs -0 cat >/dev/null; }
run_ours() {  # prints "bytes MB/s"
  "$root/build-bench/bin/hash_bench" "$work" | awk '{print $4, $8}'
}
run_md5sum() {  # prints "seconds"
  local start end
  start=$(date +%s.%N)
  printf '%s\n' "$groups"/group* |
    xargs -P "$jobs" -n 1 sh -c 'xargs -d "\n" md5sum <"$1" >/dev/null' _
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() {
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

bytes=$(find "$work" -type f -not -path "*/save/*" -not -name ".complete-*" -printf '%s\n' |
  awk '{s += $1} END {printf "%.0f\n", s}')
results=$groups/results.txt
: >"$results"
for ((round = 1; round <= rounds; ++round)); do
  order=(ours md5sum)
  ((round % 2)) || order=(md5sum ours)
  for side in "${order[@]}"; do
    warm
    if [[ $side == ours ]]; then
      read -r hashed mbs < <(run_ours)
      [[ $hashed -eq $bytes ]] || { echo "ours hashed $hashed of $bytes bytes" >&2; exit 1; }
    else
      seconds=$(run_md5sum)
      mbs=$(echo "$bytes / 1000000 / $seconds" | bc -l)
    fi
    printf '%s %d %.1f\n' "$side" "$round" "$mbs" | tee -a "$results"
  done
done
ours=$(awk '$1 == "ours" {print $3}' "$results" | median)
theirs=$(awk '$1 == "md5sum" {print $3}' "$results" | median)
printf 'folder: %d bytes; %d cores; %d rounds\n' "$bytes" "$jobs" "$rounds"
printf 'hash: ratio %.2f vs md5sum on every core, medians (ours %.1f MB/s, md5sum -P%d %.1f MB/s); goal >= 1.00: %s\n' \
  "$(echo "$ours / $theirs" | bc -l)" "$ours" "$jobs" "$theirs" \
  "$(echo "$ours >= $theirs" | bc -l | sed 's/1/met/;s/0/not met/')"
