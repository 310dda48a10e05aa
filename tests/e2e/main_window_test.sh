#!/usr/bin/env bash
# The real program on a private X display: the main window as a user sees it, the
# keyboard in the radio group, advanced mode, the About window opened again where it was
# left, and Exit saving the settings beside the executable.
# Usage: main_window_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"
begin_scenario display tray a11y

start_program "$work"
main=$(window_of "Vesmo 2.0")

wait_for_size "$main" 361x340
expect_pixel "$main" 5 100 "0,128,128" "the panel is not teal"
[[ -f "$work/vesmo.ini" ]] || fail "no settings file beside the executable"
cmp -s "$work/vesmo.ini" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
  fail "unexpected settings file: $(od -c "$work/vesmo.ini")"

# The radio group holds the focus at start-up; Down checks "Medium traffic" and keeps the
# focus in the group, Tab leaves it and Shift+Tab comes back to the checked button, where
# Up checks "Low traffic" again.
expect_radio "Low traffic" "\"Low traffic\" is not checked at start-up"
keys "$main" Down
expect_radio "Medium traffic" "Down did not check \"Medium traffic\""
keys "$main" Tab shift+Tab Up
expect_radio "Low traffic" "Tab and Shift+Tab did not come back to the group"

# "Enable advanced mode": the window grows at its bottom edge.
click_control "$main" "Enable advanced mode"
wait_for_size "$main" 361x450

# "About": the About window first shows at its designed place; moved by the user, closed
# with "Close Window" and opened again, it is where it was left.
place_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x "," y}'; }
click_control "$main" About
about=$(window_of "Vesmo 2.0 About")
wait_until "$patience" eval '[[ $(place_of "$about") == 410,269 ]]' ||
  fail "About first shows at $(place_of "$about")"
xdotool windowmove --sync "$about" 200 150
left_at=$(place_of "$about")
[[ $left_at != 410,269 ]] || fail "the About window could not be moved"
click_control "$about" "Close Window"
wait_until "$patience" eval '! shown "Vesmo 2.0 About"' || fail "Close Window did not close About"
click_control "$main" About
about=$(window_of "Vesmo 2.0 About")
wait_until "$patience" eval '[[ $(place_of "$about") == "$left_at" ]]' ||
  fail "About opened again at $(place_of "$about"), left at $left_at"
click_control "$about" "Close Window"
wait_until "$patience" eval '! shown "Vesmo 2.0 About"' || fail "Close Window did not close About"

# "Exit": the process ends with 0 and the destroy handler saves.
click_control "$main" Exit
expect_exit 0 "Exit"
grep -q $'^AdvMode=1\r$' "$work/vesmo.ini" || fail "advanced mode was not saved on Exit"
echo "main window: ok"
