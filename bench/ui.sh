#!/usr/bin/env bash
# The main window's figures.
#   paint   building and painting the main window offscreen from the shipped theme
#           (bench/ui_bench.cc, UI_BENCH_ROUNDS rounds, default 20): the cold first round and the
#           medians of the warm ones.
#   frame   the built launcher.exe under Xvfb, installed and up to date against the private nginx
#           (TLS + HTTP/2): milliseconds from just before the process starts to the first frame
#           its main window paints (goal: under 1 s). Cold: a user who never ran it (no fonts
#           installed, no caches) with the launcher, its libraries, Qt's plugins and the web
#           engine's files dropped from the page cache first (pages that other processes map
#           stay); warm: the same user again at once. The gate names an activity page on the
#           same nginx. UI_BENCH_FRAME_ROUNDS rounds (default 5) of cold then warm; medians,
#           with the CPU time the process had used by its first frame.
#   stall   an installed old release whose new one adds a file of UI_BENCH_DOWNLOAD_MIB MiB
#           (default 1024): the window starts the update by itself (autoUpdate) and downloads
#           it with progress messages; the longest gap of thread 0's event loop while the
#           download runs (goal: none over 16 ms) with thread 0's CPU time in it and its wait
#           for a processor (the rest of a gap thread 0 spent blocked), the most CPU
#           time thread 0 spent within one gap (its own stall, whatever the machine's load),
#           the event that took the most CPU time (a QEvent::Type number), and the longest gap
#           over as long a stretch at rest right after (what the shared machine alone costs).
#           UI_BENCH_STALL_ROUNDS rounds (default 3); medians and worst.
#   idle    the window shown and nothing happening (the flow parked after checking an up-to-date
#           install): the process's CPU share over UI_BENCH_IDLE_SECONDS (default 60) seconds,
#           UI_BENCH_IDLE_ROUNDS rounds (default 1; goal: under 0.5 % of a core).
# UI_BENCH_ONLY="frame idle" picks parts (default: all four). UI_BENCH_BIN=DIR takes launcher.exe
# and launcher-publish from DIR instead of building them; UI_BENCH_BEFORE=DIR adds DIR's
# launcher.exe as a second peer ("before"), run in the same rounds in alternating order. The
# load average is printed with the figures: the machine may be shared.
# The frame and stall figures come from the launcher's own timing file (LAUNCHER_UI_TIMING, see
# src/ui/toolkit/ui_timing.h); the idle run has it off.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source_dir=${LAUNCHER_SOURCE:-$repo}
build=$repo/build-bench
only=" ${UI_BENCH_ONLY:-paint frame stall idle} "
frame_rounds=${UI_BENCH_FRAME_ROUNDS:-5}
stall_rounds=${UI_BENCH_STALL_ROUNDS:-3}
idle_rounds=${UI_BENCH_IDLE_ROUNDS:-1}
idle_seconds=${UI_BENCH_IDLE_SECONDS:-60}
big_mib=${UI_BENCH_DOWNLOAD_MIB:-1024}
run=$here/ui/window_run.py
wants() { [[ $only == *" $1 "* ]]; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

bin=${UI_BENCH_BIN:-}
if wants paint || [[ -z $bin ]]; then
  echo "== build (Release) ui_bench launcher.exe launcher-publish" >&2
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON \
    -DLAUNCHER_TESTS=ON >/dev/null
  cmake --build "$build" --target ui_bench launcher_exe launcher-publish >/dev/null
fi
if wants paint; then
  echo "load average: $(load)"
  QT_QPA_PLATFORM=offscreen "$build/bin/ui_bench" "${UI_BENCH_ROUNDS:-20}"
fi
[[ $only == *" frame "* || $only == *" stall "* || $only == *" idle "* ]] || exit 0
bin=${bin:-$build/bin}
peers=(this)
declare -A exe=([this]=$bin/launcher.exe)
if [[ -n ${UI_BENCH_BEFORE:-} ]]; then
  peers+=(before)
  exe[before]=$UI_BENCH_BEFORE/launcher.exe
fi

# shellcheck source=bench/lib/world.sh
source "$here/lib/world.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-ui.XXXXXX")
xvfb= window=
cleanup() {
  [[ -z $window ]] || kill "$window" 2>/dev/null || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  world_stop
  rm -rf "$work"
}
trap cleanup EXIT

echo "== releases (old: 20 small files; new: the same and $big_mib MiB more) and installs" >&2
world_release "$work/old" 20
world_serve
world_publish "$bin/launcher-publish" "$work/old" 10077_1_0 old
if wants stall; then
  mkdir -p "$work/new"
  cp -a "$work/old/." "$work/new/"
  truncate -s "${big_mib}M" "$work/new/KELP_Data/big.bin"  # sparse: quick to make, no disk
  world_publish "$bin/launcher-publish" "$work/new" 10077_1_1 new
  rm -rf "$work/new"
fi
world_gate old
world_user "$work/user0"
# Each peer has its launcher folder, a copy of it as it was after the install (every stall round
# starts from there; the settings name the game folder by its full path, so the copy goes back
# to the same place) and its own launcher version map on the mirror.
for peer in "${peers[@]}"; do
  world_launcher "${exe[$peer]}" "$work/$peer/launcher"
  cp "$mirror/launcher/launcher_version_map.txt" "$work/$peer/map"
  world_install "$work/$peer/launcher"
  cp -a "$work/$peer/launcher" "$work/$peer/installed"
done
# The activity page the gate names (the window's web view loads it once the gate has answered).
cat >"$mirror/activity.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>News</title></head>
<body style="margin:0;background:#203040;color:#fff;font:14px sans-serif"><h1>News</h1>
<p>Nothing new today.</p></body></html>
HTML
# gate NAME: world_gate with the activity page in the answer.
gate() {
  world_gate "$1"
  python3 - "$mirror/get/urls" "$url/activity.html?from=launcher" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    answer = json.load(f)
answer["ActivityAddr"] = sys.argv[2]
with open(sys.argv[1], "w") as f:
    json.dump(answer, f)
PY
}
gate old

# use PEER: the mirror serves PEER's launcher map; `folder` is its launcher folder.
use() {
  cp "$work/$1/map" "$mirror/launcher/launcher_version_map.txt"
  folder=$work/$1/launcher
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
# The web engine refuses to run as root with its sandbox on; the launcher leaves that choice to
# whoever starts it.
export QTWEBENGINE_DISABLE_SANDBOX=1

median() {  # median: the middle of the numbers on stdin (mean of the two middle ones if even)
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
# order ROUND: the peers of one round, rotated each round.
order() {
  local i n=${#peers[@]}
  for ((i = 0; i < n; ++i)); do echo "${peers[$(((i + $1) % n))]}"; done
}
results=$work/results.txt
: >"$results"

if wants frame; then
  # What a cold start reads: the launcher, its libraries, the window system's plugins and the
  # web engine's process and resources.
  mapfile -t cold_files < <(ldd "${exe[this]}" | awk '$3 ~ /^\// {print $3}')
  mapfile -t -O "${#cold_files[@]}" cold_files < <(find /usr/lib/*/qt6/plugins -name '*.so' \
    2>/dev/null; find /usr/lib/qt6/libexec /usr/share/qt6/resources -type f 2>/dev/null)
  for ((round = 1; round <= frame_rounds; ++round)); do
    for peer in $(order "$round"); do
      use "$peer"
      world_user "$work/users/$peer-$round"
      export DISPLAY=:$(cat "$work/display")
      python3 "$run" evict "${cold_files[@]}" "$folder/launcher.exe"
      for kind in cold warm; do
        read -r ms cpu < <(LAUNCHER_UI_TIMING=$work/timing.txt python3 "$run" frame \
          "$work/timing.txt" "$work/frame.log" -- "$folder/launcher.exe")
        echo "-- frame round $round $peer $kind: $ms ms, $cpu ms CPU (load $(load))" >&2
        echo "frame-$kind $peer $ms $cpu" >>"$results"
      done
    done
  done
fi

if wants stall; then
  world_user "$work/user0"
  export DISPLAY=:$(cat "$work/display")
  for ((round = 1; round <= stall_rounds; ++round)); do
    for peer in $(order "$round"); do
      use "$peer"
      rm -rf "$folder"
      cp -a "$work/$peer/installed" "$folder"
      gate new
      line=$(LAUNCHER_UI_TIMING=$work/timing.txt python3 "$run" stall "$work/timing.txt" \
        "$work/stall.log" "$folder/save/dltrace.log" -- "$folder/launcher.exe")
      gate old
      read -r gap gap_cpu gap_wait busy event event_cpu what seconds rest <<<"$line"
      echo "-- stall round $round $peer: longest gap $gap ms (thread 0's CPU in it $gap_cpu ms," \
        "waiting for a processor $gap_wait ms), most CPU in one gap $busy ms, busiest event" \
        "$event_cpu ms CPU of $event ms ($what), download $seconds s; longest gap at rest" \
        "afterwards $rest ms (load $(load))" >&2
      echo "stall $peer $gap $gap_cpu $gap_wait $busy $event $event_cpu $what $seconds $rest" >>"$results"
      rm -rf "$folder/Saltmarch Game/KELP_Data/big.bin" "$folder/update"
    done
  done
fi

if wants idle; then
  world_user "$work/user0"
  export DISPLAY=:$(cat "$work/display")
  for ((round = 1; round <= idle_rounds; ++round)); do
    for peer in $(order "$round"); do
      use "$peer"
      trace=$folder/save/dltrace.log
      : >"$trace"
      "$folder/launcher.exe" </dev/null >"$work/idle.log" 2>&1 &
      window=$!
      wait_for_trace "$trace" "check remote game map -> idle" "$window" ||
        { cat "$work/idle.log" >&2; exit 1; }
      idle_ticks "$window" "$idle_seconds"
      window=
      share=$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v s="$idle_seconds" \
        'BEGIN {printf "%.2f", 100 * t / hz / s}')
      echo "-- idle round $round $peer: $share % of a core over $idle_seconds s (load $(load))" >&2
      echo "idle $peer $share" >>"$results"
    done
  done
fi

echo "load average at the end: $(load); $(nproc) cores"
for peer in "${peers[@]}"; do
  figures() { awk -v k="$1" -v p="$peer" -v c="$2" '$1 == k && $2 == p {print $c}' "$results"; }
  if wants frame; then
    printf 'first frame %s: cold %s ms (%s ms CPU), warm %s ms (%s ms CPU); medians of %d interleaved rounds; goal < 1000 ms\n' \
      "$peer" "$(figures frame-cold 3 | median)" "$(figures frame-cold 4 | median)" \
      "$(figures frame-warm 3 | median)" "$(figures frame-warm 4 | median)" "$frame_rounds"
  fi
  if wants stall; then
    worst() { awk -v p="$peer" '$1 == "stall" && $2 == p' "$results" | sort -k"$1,$1"g | tail -1; }
    printf 'download stall %s (%d rounds of %s MiB; goal: no gap over 16 ms):\n' "$peer" \
      "$stall_rounds" "$big_mib"
    printf '  longest event-loop gap: median %s ms, worst %s ms (thread 0'"'"'s CPU time in it %s ms, waiting for a processor %s ms)\n' \
      "$(figures stall 3 | median)" "$(worst 3 | cut -d' ' -f3)" "$(worst 3 | cut -d' ' -f4)" \
      "$(worst 3 | cut -d' ' -f5)"
    printf '  most CPU time thread 0 spent within one gap (its own stall): median %s ms, worst %s ms\n' \
      "$(figures stall 6 | median)" "$(worst 6 | cut -d' ' -f6)"
    printf '  busiest event: worst %s ms CPU (%s ms long, %s)\n' "$(worst 8 | cut -d' ' -f8)" \
      "$(worst 8 | cut -d' ' -f7)" "$(worst 8 | cut -d' ' -f9)"
    printf '  longest gap at rest over as long a stretch right after (the machine'"'"'s share): median %s ms\n' \
      "$(figures stall 11 | median)"
  fi
  if wants idle; then
    printf 'idle window %s: %s %% of a core (median of %d rounds of %d s; goal < 0.5 %%)\n' \
      "$peer" "$(figures idle 3 | median)" "$idle_rounds" "$idle_seconds"
  fi
done
