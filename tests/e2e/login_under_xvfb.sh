#!/usr/bin/env bash
# Installs brisolde with its network module in a folder of its own, points it
# (corvane.ini) at a reference server with a fresh database, and logs in
# through the keyboard on an X server of its own. Checks that the network
# module beside the executable is what the program loads (the login screen's
# update check is its first request), that a good login opens the home
# screen (the window grows to 1650 x 1000), and that none of the libraries
# of the file formats module (libzip, libsodium) is loaded
# by then: no workbook has been read or written, no update unpacked.
#
# usage: login_under_xvfb.sh <brisolde> <network module> <corvane-server>
# Exits 0 when every check holds, 1 on the first one that fails, 77 (skipped)
# when a needed tool is missing.
set -uo pipefail

usage='usage: login_under_xvfb.sh <brisolde> <network module> <corvane-server>'
brisolde=$(realpath -- "${1:?$usage}") || exit 1
module=$(realpath -- "${2:?$usage}") || exit 1
server=$(realpath -- "${3:?$usage}") || exit 1
readonly brisolde module server
readonly user=maria password='kodikos 1' home_w=1650 home_h=1000
tools=(xdotool xwininfo)
source "$(dirname -- "${BASH_SOURCE[0]}")/xvfb_session.sh"

# qt_network_loaded <pid>: whether the process has Qt Network mapped.
qt_network_loaded() { grep -q 'libQt6Network\.so' "/proc/$1/maps"; }

# The reference server on a free port, with one user.
printf '%s' "$password" |
  "$server" --database "$workdir/corvane.db" add-user "$user" --name Μαρία --surname Παππά \
    --office Χαλάνδρι --role user >"$workdir/add-user.log" 2>&1 ||
  { cat "$workdir/add-user.log"; fail "add-user failed"; }
"$server" --database "$workdir/corvane.db" --port 0 >"$workdir/server.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + start_timeout))
until port=$(sed -n 's|^corvane-server listening on http://127\.0\.0\.1:\([0-9]\+\)$|\1|p' \
  "$workdir/server.log") && [[ -n $port ]]; do
  kill -0 "${pids[-1]}" 2>/dev/null || { cat "$workdir/server.log"; fail "the server ended at start"; }
  ((SECONDS < deadline)) || fail "the server reported no port within ${start_timeout} s"
  sleep 0.1
done

# The program as installed: the executable, its module and its settings in one folder.
mkdir -p "$workdir/app"
cp -- "$brisolde" "$module" "$workdir/app/"
printf '[General]\nserverAddress=127.0.0.1:%s\n' "$port" >"$workdir/app/corvane.ini"

start_xvfb
app_log=$workdir/brisolde.log
(cd "$workdir" && exec env QT_QPA_PLATFORM=xcb "$workdir/app/$(basename -- "$brisolde")") \
  >"$app_log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for_window Corvane "$app_pid"
win=${windows[0]}


# The user name field has the focus; Enter moves to the password, Enter there logs in.
xdotool windowfocus --sync "$win" || fail "cannot focus the window"
xdotool type --delay 20 "$user" && xdotool key Return &&
  xdotool type --delay 20 "$password" && xdotool key Return || fail "xdotool cannot type"

deadline=$((SECONDS + window_timeout))
while :; do
  window_geometry "$win"
  ((w == home_w && h == home_h)) && break
  kill -0 "$app_pid" 2>/dev/null || fail "brisolde ended during the login"
  ((SECONDS < deadline)) || fail "the window is ${w}x${h} ${window_timeout} s after the login, expected ${home_w}x${home_h}"
  sleep 0.1
done
qt_network_loaded "$app_pid" || fail "Qt Network is not loaded after the login"
grep -qF "$workdir/app/$(basename -- "$module")" "/proc/$app_pid/maps" ||
  fail "the network module beside the executable is not loaded"
for library in libzip libsodium libcorvane_formats; do
  grep -q "/$library\.so" "/proc/$app_pid/maps" && fail "$library is loaded before any workbook or update"
done
echo "PASS: logged in as $user through the module beside the executable; window ${w}x${h}"
