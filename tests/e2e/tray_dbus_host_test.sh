#!/usr/bin/env bash
# The real program's tray icon on a notification area of the D-Bus item protocol (as on
# KDE Plasma), played by a watcher of our own on a private session bus: the icon
# registers with its pictures, an activation brings the hidden window back, the host
# restarted gets the icon again, and the exported menu's "Exit" ends the program.
# Usage: tray_dbus_host_test.sh PATH-TO-VESMO RESOURCES-DIR PATH-TO-SNI-HOST
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo resources host -- "$@"
begin_scenario display

# A private session bus, reached from inside the program's private network too.
start_session_bus

start_watcher() {
  "$host" watch "$work/items" >>"$work/watcher.log" 2>&1 &
  watcher_pid=$!
  end_at_exit "$watcher_pid"
  wait_until "$patience" grep -qs '^watching' "$work/items" || fail "the watcher did not start"
}
registrations() { grep -c '^item ' "$work/items" || true; }
item() { grep '^item ' "$work/items" | tail -n 1 | cut -d' ' -f2-; }

# expect_pixmap NAME: the registered icon shows that picture.
expect_pixmap() {
  local want got=""
  want=$(picture_counts "$1")
  # shellcheck disable=SC2046
  wait_until "$patience" eval 'got=$("$host" pixmap $(item) 2>>"$work/watcher.log"); [[ "$got" == "$want" ]]' ||
    fail "the icon does not show $1: red and black pixels '$got', expected '$want'"
}

start_watcher
printf '[Settings]\r\nAdvMode=0\r\nMin=1\r\nConCheck=0\r\n' >"$work/vesmo.ini"
start_program "$work"
wait_until "$patience" grep -qs '^item ' "$work/items" || fail "the icon did not register"
expect_pixmap tray_idle
# Shown for a moment, the window is hidden at the first tick.
wait_until "$patience" made_but_hidden "Vesmo 2.0" || fail "the window was not hidden at start"
sleep 1  # and it stays hidden
made_but_hidden "Vesmo 2.0" || fail "the window came back by itself"

# An activation (the host's click) brings the hidden window back.
# shellcheck disable=SC2046
"$host" activate $(item) || fail "the icon refused Activate"
main=$(window_of "Vesmo 2.0")

expect_isolated
# "Start": the running picture during the run, until "Stop".
click_control "$main" Start
expect_pixmap tray_running
click_control "$main" Stop
expect_pixmap tray_idle

# The host goes away and comes back: the icon registers again.
kill "$watcher_pid"
wait "$watcher_pid" 2>/dev/null || true
start_watcher
wait_until "$patience" eval '(($(registrations) >= 2))' ||
  fail "the icon did not register with the new host"
expect_pixmap tray_idle

# shellcheck disable=SC2046
"$host" menu $(item) Exit || fail "the menu has no Exit to choose"
expect_exit 0 "menu Exit"
echo "tray on a D-Bus host: ok"
