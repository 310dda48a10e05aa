#!/usr/bin/env bash
# The real program's tray icon on a notification area of the D-Bus item protocol (as on
# KDE Plasma), played by a watcher of our own on a private session bus: the icon
# registers with its pictures, an activation brings the hidden window back, the host
# restarted gets the icon again, and the exported menu's "Exit" ends the program.
# Usage: tray_dbus_host_test.sh PATH-TO-VESMO RESOURCES-DIR PATH-TO-SNI-HOST
set -euo pipefail
vesmo=$(realpath "$1")
resources=$(realpath "$2")
host=$(realpath "$3")
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap 'kill "${watcher_pid:-}" "${bus_pid:-}" 2>/dev/null; cleanup' EXIT

# A private session bus on a socket file, so that it is reached from inside the
# program's private network too.
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
bus_pid=$!
wait_until 10 test -S "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"

start_watcher() {
  "$host" watch "$work/items" >>"$work/watcher.log" 2>&1 &
  watcher_pid=$!
  wait_until 10 grep -qs '^watching' "$work/items" || fail "the watcher did not start"
}
registrations() { grep -c '^item ' "$work/items" || true; }
item() { grep '^item ' "$work/items" | tail -n 1 | cut -d' ' -f2-; }

# expect_pixmap NAME: the registered icon shows that picture.
expect_pixmap() {
  local want got=""
  want=$(picture_counts "$1")
  for _ in $(seq 50); do
    # shellcheck disable=SC2046
    got=$("$host" pixmap $(item) 2>>"$work/watcher.log") || true
    [[ "$got" == "$want" ]] && return 0
    sleep 0.1
  done
  fail "the icon does not show $1: red and black pixels '$got', expected '$want'"
}

start_display
start_watcher
printf '[Settings]\r\nAdvMode=0\r\nMin=1\r\nConCheck=0\r\n' >"$work/vesmo.ini"
start_program "$work"
wait_until 10 bash -c "grep -qs '^item ' '$work/items'" || fail "the icon did not register"
expect_pixmap tray_idle
sleep 1
[[ -z "$(xdotool search --onlyvisible --name '^Vesmo 2.0$' 2>/dev/null)" ]] ||
  fail "the window was not hidden at start"

# An activation (the host's click) brings the hidden window back.
# shellcheck disable=SC2046
"$host" activate $(item) || fail "the icon refused Activate"
main=$(window_of "Vesmo 2.0")

# "Start" at 88+11, 240+12: the running picture during the run; "Stop" at 88+99.
click "$main" 130 264
expect_pixmap tray_running
click "$main" 225 264
expect_pixmap tray_idle

# The host goes away and comes back: the icon registers again.
kill "$watcher_pid"
wait "$watcher_pid" 2>/dev/null || true
start_watcher
wait_until 10 bash -c "(( \$(grep -c '^item ' '$work/items') >= 2 ))" ||
  fail "the icon did not register with the new host"
expect_pixmap tray_idle

# shellcheck disable=SC2046
"$host" menu $(item) Exit || fail "the menu has no Exit to choose"
wait_until 10 program_ended || fail "menu Exit did not end the program"
[[ $exit_status -eq 0 ]] || fail "exit code $exit_status"
echo "tray on a D-Bus host: ok"
