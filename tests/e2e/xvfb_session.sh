# Shared by the end-to-end scripts (sourced): a work folder, an X server of
# our own without a window manager, process clean-up, and waiting for a
# window. The sourcing script sets `tools` (the commands it needs) first.

for tool in Xvfb "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing; run scripts/install_deps.sh --test"
    exit 77
  fi
done

readonly screen_w=1920 screen_h=1080 start_timeout=20 window_timeout=20
workdir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
pids=()     # stopped at exit, last started first
app_log=''  # shown when a check fails

stop() {  # stop <pid>: TERM, then KILL if it lingers
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  if [[ -n $app_log && -s $app_log ]]; then
    echo "--- program output ---"
    tail -n 40 "$app_log"
  fi
  exit 1
}

# Starts Xvfb on a free display and exports DISPLAY.
start_xvfb() {
  local display_number
  : >"$workdir/display"
  # -displayfd makes the server pick a free display and write its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
    3>"$workdir/display" 2>"$workdir/xvfb.log" &
  pids+=($!)
  local deadline=$((SECONDS + start_timeout))
  # read fails until the number is followed by its newline, so a half-written one is not taken.
  until read -r display_number <"$workdir/display" && [[ $display_number =~ ^[0-9]+$ ]]; do
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$workdir/xvfb.log"; fail "Xvfb ended at start"; }
    ((SECONDS < deadline)) || fail "Xvfb reported no display within ${start_timeout} s"
    sleep 0.1
  done
  export DISPLAY=:$display_number
  # The program's scaling must be 1 for logical and X pixels to agree.
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING
}

# wait_for_window <title> <pid>: sets `windows` to the visible windows so
# titled, failing if the process ends or none shows in time.
wait_for_window() {
  local title=$1 pid=$2 shown name w
  local deadline=$((SECONDS + window_timeout))
  windows=()
  while :; do
    mapfile -t windows < <(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)
    ((${#windows[@]} > 0)) && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing a window titled \"$title\""
    if ((SECONDS >= deadline)); then
      shown=$(for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        name=$(xdotool getwindowname "$w" 2>/dev/null) && [[ -n $name ]] && printf ' "%s"' "$name"
      done)
      fail "no visible window titled \"$title\" within ${window_timeout} s (visible:${shown:- none})"
    fi
    sleep 0.05
  done
}

# window_geometry <window>: sets x, y, w, h from xwininfo.
window_geometry() {
  local info
  info=$(xwininfo -id "$1") || fail "xwininfo cannot read window $1"
  field() { sed -n "s/^ *$1: *\(-\?[0-9]\+\).*/\1/p" <<<"$info"; }
  x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
  w=$(field Width) h=$(field Height)
  [[ -n $x && -n $y && -n $w && -n $h ]] || fail "cannot parse xwininfo output:"$'\n'"$info"
}
