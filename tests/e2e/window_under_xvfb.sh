#!/usr/bin/env bash
# Starts brisolde on an X server of its own and checks the window it shows at
# start: titled "Corvane", 600 x 420, centred on the 1920 x 1080 screen, with a
# minimum size of 600 x 420. The server has no window manager, so the window
# carries no decorations and sits exactly where the program put it.
#
# usage: window_under_xvfb.sh <path to brisolde>
# Exits 0 when every check holds, 1 on the first one that fails, 77 (skipped)
# when a needed tool is missing.
set -uo pipefail

# Absolute, as the program is started from a temporary working directory.
brisolde=$(realpath -- "${1:?usage: window_under_xvfb.sh <path to brisolde>}") || exit 1
readonly brisolde
readonly screen_w=1920 screen_h=1080 win_w=600 win_h=420 tolerance=3
readonly start_timeout=20 window_timeout=20

for tool in Xvfb xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing; run scripts/install_deps.sh --test"
    exit 77
  fi
done
[[ -x $brisolde ]] || { echo "FAIL: $brisolde is not an executable"; exit 1; }

workdir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
xvfb_pid='' app_pid=''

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
  stop "$app_pid"
  stop "$xvfb_pid"
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  if [[ -s $workdir/brisolde.log ]]; then
    echo "--- brisolde output ---"
    tail -n 40 "$workdir/brisolde.log"
  fi
  exit 1
}

: >"$workdir/display"
# -displayfd makes the server pick a free display and write its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
  3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
deadline=$((SECONDS + start_timeout))
# read fails until the number is followed by its newline, so a half-written one is not taken.
until read -r display_number <"$workdir/display" && [[ $display_number =~ ^[0-9]+$ ]]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$workdir/xvfb.log"; fail "Xvfb ended at start"; }
  ((SECONDS < deadline)) || fail "Xvfb reported no display within ${start_timeout} s"
  sleep 0.1
done
export DISPLAY=:$display_number

# The program's scaling must be 1 for logical and X pixels to agree.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING
(cd "$workdir" && exec env QT_QPA_PLATFORM=xcb "$brisolde") >"$workdir/brisolde.log" 2>&1 &
app_pid=$!

deadline=$((SECONDS + window_timeout))
windows=()
while :; do
  mapfile -t windows < <(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null)
  ((${#windows[@]} > 0)) && break
  kill -0 "$app_pid" 2>/dev/null || fail "brisolde ended before showing a window titled \"Corvane\""
  if ((SECONDS >= deadline)); then
    shown=$(for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      name=$(xdotool getwindowname "$w" 2>/dev/null) && [[ -n $name ]] && printf ' "%s"' "$name"
    done)
    fail "no visible window titled \"Corvane\" within ${window_timeout} s (visible:${shown:- none})"
  fi
  sleep 0.05
done

# The window is checked as it is when it first becomes visible: it must be shown only once ready.
((${#windows[@]} == 1)) || fail "expected one visible \"Corvane\" window, found ${#windows[@]}"
win=${windows[0]}

title=$(xdotool getwindowname "$win") || fail "cannot read the window title"
[[ $title == Corvane ]] || fail "title is \"$title\", expected \"Corvane\""

info=$(xwininfo -id "$win") || fail "xwininfo cannot read window $win"
field() { sed -n "s/^ *$1: *\(-\?[0-9]\+\).*/\1/p" <<<"$info"; }
x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
w=$(field Width) h=$(field Height)
[[ -n $x && -n $y && -n $w && -n $h ]] || fail "cannot parse xwininfo output:"$'\n'"$info"
echo "window $win: ${w}x${h} at $x,$y"
((w == win_w && h == win_h)) || fail "window is ${w}x${h}, expected ${win_w}x${win_h}"

want_x=$(((screen_w - win_w) / 2)) want_y=$(((screen_h - win_h) / 2))
off_x=$((x - want_x)) off_y=$((y - want_y))
((${off_x#-} <= tolerance && ${off_y#-} <= tolerance)) ||
  fail "window is at $x,$y, expected centred at $want_x,$want_y (±$tolerance)"

hints=$(xprop -id "$win" WM_NORMAL_HINTS) || fail "xprop cannot read WM_NORMAL_HINTS"
min=$(sed -n 's/.*program specified minimum size: \([0-9]\+\) by \([0-9]\+\).*/\1x\2/p' <<<"$hints")
[[ -n $min ]] || fail "no minimum size in WM_NORMAL_HINTS:"$'\n'"$hints"
[[ $min == "${win_w}x${win_h}" ]] || fail "minimum size is $min, expected ${win_w}x${win_h}"

kill -0 "$app_pid" 2>/dev/null || fail "brisolde ended while its window was being checked"
echo "PASS: \"Corvane\" ${w}x${h} at $x,$y, minimum $min"
