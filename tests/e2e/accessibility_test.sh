#!/usr/bin/env bash
# The real program as a screen reader meets it: on a private session bus with its own
# accessibility bus, the window, its radio buttons and check boxes, what takes the focus,
# the focus moving with the keyboard and the status line's new text announced, and the
# controls' accessible actions doing what a click does, or nothing where a click does
# nothing (accessibility_probe.py, which also starts and stops a run). Then the check
# box's "toggle" action enables the advanced mode, as a click does: the window grows,
# and Exit, pressed through its action, saves the box checked.
# Usage: accessibility_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"
probe="$(dirname "$(realpath "$0")")/accessibility_probe.py"
begin_scenario display tray a11y

start_program "$work"
expect_isolated  # the probe presses Start
main=$(window_of "Vesmo 2.0")
/usr/bin/python3 "$probe" "$main" || fail "what a screen reader learns is wrong (above)"

[[ $(size_of "$main") == 361x340 ]] || fail "the window is $(size_of "$main") before the toggle"
/usr/bin/python3 "$probe" "$main" toggle "Enable advanced mode" || fail "no toggle (above)"
wait_for_size "$main" 361x450
grep -q $'^AdvMode=0\r$' "$work/vesmo.ini" || fail "the settings changed before Exit"
/usr/bin/python3 "$probe" "$main" press Exit || fail "no press (above)"
expect_exit 0 "Exit pressed through its accessible action"
cmp -s "$work/vesmo.ini" <(printf '[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\n') ||
  fail "Exit saved: $(od -c "$work/vesmo.ini")"
echo "accessibility: ok"
