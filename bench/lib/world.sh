# Sourced by the benchmarks that run the built launcher.exe against the private nginx (TLS +
# HTTP/2, tests/fixtures/serve-nginx): a mirror with the gate, the launcher's version map and
# the game releases, a launcher folder whose settings point at it, and a user of its own.
# Needs `repo` (the checkout) and `work` (a scratch folder the caller removes).

# world_release DIR FILES: a small game release (KELP.exe and FILES data files of random bytes).
world_release() {
  local dir=$1 files=$2 i
  mkdir -p "$dir/KELP_Data"
  head -c 120000 /dev/urandom >"$dir/KELP.exe"
  for i in $(seq 1 "$files"); do head -c $((4096 * i)) /dev/urandom >"$dir/KELP_Data/f$i.bin"; done
}

# world_serve: starts nginx on $work/mirror (state in $work/nginx); sets mirror, url and ca.
world_serve() {
  mirror=$work/mirror
  mkdir -p "$mirror/get" "$mirror/launcher"
  "$repo/tests/fixtures/serve-nginx" start "$mirror" "$work/nginx" >/dev/null
  # shellcheck disable=SC1091
  source "$work/nginx/server.env"
  echo 127.0.0.1 >"$mirror/ip"
  echo '{}' >"$mirror/pre_download"
}

world_stop() {
  "$repo/tests/fixtures/serve-nginx" stop "$work/nginx" >/dev/null 2>&1 || true
}

# world_publish PUBLISH RELEASE VERSION NAME: the release as $mirror/NAME (served as $url/NAME/).
world_publish() {
  "$1" release --new "$2" --new-version "$3" --out "$mirror/$4" --flat \
    --resource-url "$url/$4/" --launcher-url "$url/launcher/" >/dev/null
}

# world_gate NAME: the gate answers with the release published as NAME; "none" makes it answer 404.
world_gate() {
  if [[ $1 == none ]]; then rm -f "$mirror/get/urls"; else cp "$mirror/$1/gate/default" "$mirror/get/urls"; fi
}

# world_user DIR: the launcher runs as a user whose runtime, configuration, data and home
# folders are below DIR (made empty if missing), with no display.
world_user() {
  export XDG_RUNTIME_DIR=$1/runtime XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data
  export HOME=$1/home LANG=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
}

# world_launcher LAUNCHER_EXE FOLDER: a launcher folder with its version map on the mirror and
# settings pointing at the mirror.
world_launcher() {
  local folder=$2
  mkdir -p "$folder/save"
  cp "$1" "$folder/launcher.exe"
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
}

# world_install FOLDER: installs the release the gate names with the console launcher.
world_install() {
  "$1/launcher.exe" --console --yes --no-play </dev/null >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log" >&2; echo "install failed" >&2; exit 1; }
}

cpu_ticks() {  # utime + stime of a process, in clock ticks
  awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat"
}

# idle_ticks PID SECONDS: lets the process (a child of this shell) settle for 2 s, sets `ticks`
# to the CPU clock ticks it uses over the next SECONDS, then ends it.
idle_ticks() {
  local pid=$1 seconds=$2 before after
  sleep 2
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # shellcheck disable=SC2034  # read by the caller
  ticks=$((after - before))
}

# wait_for_trace TRACE PATTERN PID: until PATTERN shows in the flow trace (60 s at most) while
# the process PID lives; fails with the trace's tail otherwise.
wait_for_trace() {
  local trace=$1 pattern=$2 pid=$3
  for _ in $(seq 1 600); do
    grep -q -e "$pattern" "$trace" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "launcher ended before: $pattern" >&2; return 1; }
    sleep 0.1
  done
  tail -5 "$trace" >&2
  echo "never seen: $pattern" >&2
  return 1
}
