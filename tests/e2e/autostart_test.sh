#!/usr/bin/env bash
# The real program adding itself to the logon programs: the entry lands in the first
# system configuration directory (a private one here), quoted since the program lies under
# a path with a blank, and the confirmation box appears after it has been written.
# Usage: autostart_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"
begin_scenario display tray

mkdir -p "$work/config/autostart" "$work/my apps"
export XDG_CONFIG_DIRS="$work/config:/etc/xdg"
entry="$work/config/autostart/Vesmo 2.0.desktop"

start_program "$work/my apps"
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

# "Enable advanced mode" at 136,312 shows "Add to Autostart" at 32,368 (89 x 17).
click "$main" 150 320
wait_for_size "$main" 361x450
click "$main" 76 376
box=$(window_of "No errors")

[[ -f "$entry" ]] || fail "no entry in the autostart place: $(ls -A "$work/config/autostart")"
cmp -s "$entry" <(printf '[Desktop Entry]\nType=Application\nName=Vesmo 2.0\nExec="%s"\n' \
  "$work/my apps/vesmo") || fail "unexpected entry: $(cat "$entry")"
complaints=$(desktop-file-validate "$entry" 2>&1) || fail "invalid entry: $complaints"
[[ -z "$complaints" ]] || fail "validator: $complaints"
grep -q $'^AdvMode=1\r$' "$work/my apps/vesmo.ini" || fail "the settings were not saved first"

# The box is modal: answer it with the keyboard, then it goes.
xdotool windowfocus --sync "$box" key Return
wait_until "$patience" eval '! shown "No errors"' || fail "the box stayed open"

# "Exit" at 16,312: the program ends with 0.
click "$main" 40 320
expect_exit 0 "Exit"
[[ $(ls -A "$work/config/autostart") == "Vesmo 2.0.desktop" ]] || fail "stray files beside the entry"
echo "autostart: ok"
