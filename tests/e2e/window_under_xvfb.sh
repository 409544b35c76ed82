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
readonly win_w=600 win_h=420 tolerance=3
tools=(xdotool xprop xwininfo)
source "$(dirname -- "${BASH_SOURCE[0]}")/xvfb_session.sh"
[[ -x $brisolde ]] || fail "$brisolde is not an executable"

start_xvfb
app_log=$workdir/brisolde.log
(cd "$workdir" && exec env QT_QPA_PLATFORM=xcb "$brisolde") >"$app_log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for_window Corvane "$app_pid"

# The window is checked as it is when it first becomes visible: it must be shown only once ready.
((${#windows[@]} == 1)) || fail "expected one visible \"Corvane\" window, found ${#windows[@]}"
win=${windows[0]}

title=$(xdotool getwindowname "$win") || fail "cannot read the window title"
[[ $title == Corvane ]] || fail "title is \"$title\", expected \"Corvane\""

window_geometry "$win"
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
