#!/usr/bin/env bash
# The real program's tray icon in a real X notification area (trayer), under a window
# manager that minimizes windows and lists those with a taskbar button (openbox).
# Usage: tray_test.sh PATH-TO-VESMO RESOURCES-DIR CASE
#   icon            pictures, clicks, minimize and restore, the area restarted, menu Exit
#   start-minimized only the icon is left, a double click brings the window back
#   no-area         no notification area: the error box after 20 s, exit code 0
#   late-area       the notification area comes up 5 s after the program: no error
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo resources -- "$@"
case_name=$3

# How many pixels of the icon are pure red and pure black, as on the screen.
icon_counts() {
  local id=$1
  import -window "$id" -depth 8 txt:- | awk '
    /#FF0000/ {r++} /#000000 / {k++} END {print r + 0, k + 0}'
}

# expect_picture NAME: the docked icon shows that picture, pixel for pixel in count.
expect_picture() {
  local want got=""
  want=$(picture_counts "$1")
  shows_wanted() {
    local id
    id=$(icon_window)
    [[ -n "$id" ]] && got=$(icon_counts "$id") && [[ "$got" == "$want" ]]
  }
  wait_until "$patience" shows_wanted ||
    fail "the icon does not show $1: red and black pixels '$got', expected '$want'"
}

# at_icon [XDOTOOL-COMMAND...]: moves the pointer to the middle of the docked icon (the
# notification area's window for it, not one of the program's controls), then goes on
# with the commands there.
at_icon() { xdotool mousemove --window "$(icon_window)" 11 11 "$@"; }

# icon_click BUTTON [REPEAT]: clicks the middle of the docked icon.
icon_click() { at_icon click --repeat "${2:-1}" --delay 80 "$1"; }

visible_windows() { xdotool search --onlyvisible --classname '^vesmo$' 2>/dev/null | wc -l; }

main_shown() { shown "Vesmo 2.0"; }

place_of() { xwininfo -id "$1" | awk '/Absolute upper-left/ {printf "%s ", $4}'; }

case "$case_name" in
icon)
  begin_scenario display wm tray
  start_program "$work"
  main=$(window_of "Vesmo 2.0")
  wait_until "$patience" icon_docked || fail "the icon did not appear in the notification area"
  expect_picture tray_idle

  expect_isolated
  # "Start": the running picture for the whole run, until "Stop".
  click_control "$main" Start
  expect_picture tray_running
  click_control "$main" Stop
  expect_picture tray_idle

  # A single click of the left or middle button does nothing; no tooltip either.
  windows=$(visible_windows)
  icon_click 1
  icon_click 2
  at_icon
  sleep 1.5  # nothing opens meanwhile
  [[ "$(visible_windows)" == "$windows" ]] || fail "a single click opened a window"

  # Minimizing withdraws the window: the window manager lists it no more.
  in_client_list "$main" || fail "the window has no taskbar entry at start"
  place=$(place_of "$main")
  xdotool windowminimize "$main"
  wait_until "$patience" eval '! in_client_list "$main"' ||
    fail "the minimized window keeps its taskbar entry"
  main_shown && fail "the minimized window is still shown"
  # A double click brings it back where it was, with its taskbar entry.
  icon_click 1 2
  wait_until "$patience" main_shown || fail "a double click did not restore the window"
  wait_until "$patience" in_client_list "$main" || fail "the restored window has no taskbar entry"
  [[ "$(place_of "$main")" == "$place" ]] || fail "restored at $(place_of "$main"), was $place"

  # The notification area restarted (a panel crash): the icon comes back as it was.
  kill "$tray_pid"
  wait "$tray_pid" 2>/dev/null || true
  start_tray
  wait_until "$patience" icon_docked || fail "the icon did not come back to the new notification area"
  expect_picture tray_idle

  # Releasing the right button opens the menu at the pointer; its last item is "Exit".
  windows=$(visible_windows)
  at_icon mousedown 3
  sleep 1  # nothing opens while the button is held
  [[ "$(visible_windows)" == "$windows" ]] || fail "pressing the right button opened a window"
  xdotool mouseup 3
  wait_until "$patience" eval '(($(visible_windows) > windows))' ||
    fail "the right button opened no menu"
  # The menu takes the keys in order: Up goes to its last item, Return chooses it.
  xdotool key --delay 100 Up Return
  expect_exit 0 "menu Exit"
  icon_docked && fail "the icon stayed in the notification area"
  ;;

start-minimized)
  begin_scenario display wm tray
  printf '[Settings]\r\nAdvMode=0\r\nMin=1\r\nConCheck=0\r\n' >"$work/vesmo.ini"
  start_program "$work"
  wait_until "$patience" icon_docked || fail "the icon did not appear"
  # The window is shown for a moment, then hidden at the first tick, 50 ms later.
  wait_until "$patience" made_but_hidden "Vesmo 2.0" || fail "the window stays on screen"
  sleep 1  # and it stays hidden
  main_shown && fail "the window came back by itself"
  for id in $(xdotool search --classname '^vesmo$'); do
    in_client_list "$id" && fail "the program keeps a taskbar entry"
  done
  icon_click 1 2
  main=$(window_of "Vesmo 2.0")
  wait_until "$patience" in_client_list "$main" || fail "the window came back without a taskbar entry"
  ;;

no-area)
  begin_scenario display wm
  started=$SECONDS
  start_program "$work"
  # Nothing is shown while the program waits for a notification area.
  sleep 3
  [[ "$(visible_windows)" == 0 ]] || fail "a window was shown while waiting"
  box=$(window_of "Vesmo 2.0")
  waited=$((SECONDS - started))
  ((waited >= 19)) || fail "the error came after $waited s, before the 20 s wait"
  echo "error box after $waited s"
  [[ "$(size_of "$box")" != 361x340 ]] || fail "the main window was shown instead of the box"
  [[ -f "$work/vesmo.ini" ]] && fail "a settings file was written"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
  expect_exit 0 "the box answered"
  ;;

late-area)
  begin_scenario display wm
  start_program "$work"
  # The area comes up while the program waits for one: it has made no window yet.
  wait_until "$patience" catches_signal "$program_pid" TERM ||
    fail "the program did not start: $(cat "$work/vesmo.log")"
  sleep 5  # nothing is shown meanwhile
  [[ "$(visible_windows)" == 0 ]] || fail "a window was shown while waiting"
  start_tray
  wait_until "$patience" icon_docked || fail "the icon did not appear in the late notification area"
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  [[ "$(xdotool search --onlyvisible --name '^Vesmo 2.0$' | wc -l)" == 1 ]] ||
    fail "more than the main window is captioned Vesmo 2.0 (an error box?)"
  ;;

*) fail "unknown case $case_name" ;;
esac
echo "tray $case_name: ok"
