#!/usr/bin/env bash
# The real program adding itself to the logon programs: the entry lands in the first
# system configuration directory (a private one here) and nowhere else, quoted since the
# program lies under a path with a blank, and the confirmation box appears after it has
# been written. A desktop's launcher starts the program from the entry, also when the
# program file was replaced while the program ran. Where no entry can start the program,
# or the folder is missing, the error box shows instead and nothing is written.
# Usage: autostart_test.sh PATH-TO-VESMO CASE
#   place      the entry, byte for byte, and the program started from it
#   upgraded   the program file replaced ("mv new vesmo") while the program runs: the
#              same entry, naming the new file, which starts from it
#   removed    the program file removed while the program runs: the error box, no entry
#   no-place   the machine-wide folder missing: the error box, nothing in the user's folder
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"
case_name=${2:-}

# The visible window captioned NAME that is not the window EXCEPT, if there is one.
other_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "$2" | head -n 1 || true
}

# isolated COMMAND...: runs the command in a private network where one can be made, as
# start_program runs the program.
isolated() {
  if ((EUID == 0)) && unshare --net true 2>/dev/null; then
    unshare --net "$@"
  elif unshare --user --map-current-user --net true 2>/dev/null; then
    unshare --user --map-current-user --net "$@"
  else
    "$@"
  fi
}

begin_scenario display tray
app="$work/my apps"
program="$app/vesmo"
places="$work/config/autostart"
entry="$places/Vesmo 2.0.desktop"
home="$work/home" # the user's own folders: no entry may land there
mkdir -p "$places" "$app" "$home/.config"
export XDG_CONFIG_DIRS="$work/config:/etc/xdg"
[[ $case_name != no-place ]] || rmdir "$places"

start_program "$app" -u XDG_CONFIG_HOME HOME="$home"
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

# The kernel names a program file that was replaced or removed "<path> (deleted)".
case $case_name in
upgraded)
  cp "$vesmo" "$app/vesmo.new"
  mv "$app/vesmo.new" "$program"
  ;;
removed) rm "$program" ;;
esac
if [[ $case_name == upgraded || $case_name == removed ]]; then
  [[ $(readlink "/proc/$program_pid/exe") == "$program (deleted)" ]] ||
    fail "the kernel names the program '$(readlink "/proc/$program_pid/exe")'"
fi

# "Enable advanced mode" shows "Add to Autostart".
click_control "$main" "Enable advanced mode"
wait_for_size "$main" 361x450
click_control "$main" "Add to Autostart"

case $case_name in
place | upgraded)
  box=$(window_of "No errors")
  [[ -f "$entry" ]] || fail "no entry in the autostart place: $(ls -A "$places")"
  cmp -s "$entry" <(printf '[Desktop Entry]\nType=Application\nName=Vesmo 2.0\nExec="%s"\n' \
    "$program") || fail "unexpected entry: $(cat "$entry")"
  complaints=$(desktop-file-validate "$entry" 2>&1) || fail "invalid entry: $complaints"
  [[ -z "$complaints" ]] || fail "validator: $complaints"
  grep -q $'^AdvMode=1\r$' "$app/vesmo.ini" || fail "the settings were not saved first"

  # The box is modal: answer it with the keyboard, then it goes.
  xdotool windowfocus --sync "$box" key Return
  wait_until "$patience" eval '! shown "No errors"' || fail "the box stayed open"

  # A desktop session's launcher reads the entry and starts the program it names: the
  # file now at that path, a second Vesmo with a window of its own.
  (
    close_inherited_descriptors
    isolated gio launch "$entry"
  ) >"$work/launch.log" 2>&1 || fail "the launcher refused the entry: $(cat "$work/launch.log")"
  wait_until "$patience" eval 'second=$(other_window "Vesmo 2.0" "$main"); [[ -n $second ]]' ||
    fail "no program started from the entry: $(cat "$work/launch.log")"
  started=$(xdotool getwindowpid "$second")
  end_at_exit "$started"
  [[ $(readlink "/proc/$started/exe") == "$program" ]] ||
    fail "the entry started '$(readlink "/proc/$started/exe")'"
  kill "$started"
  wait_until "$patience" eval '! kill -0 "$started" 2>/dev/null' ||
    fail "the program started from the entry did not end"
  ;;
removed | no-place)
  wait_until "$patience" eval 'box=$(other_window "Vesmo 2.0" "$main"); [[ -n $box ]]' ||
    fail "no error box"
  shown "No errors" && fail "the confirmation was shown"
  # The settings were saved first: the box is not theirs.
  grep -q $'^AdvMode=1\r$' "$app/vesmo.ini" || fail "the settings were not saved first"
  xdotool windowfocus --sync "$box" key Return
  wait_until "$patience" eval '[[ -z $(other_window "Vesmo 2.0" "$main") ]]' ||
    fail "the error box stayed open"
  ;;
*) fail "unknown case $case_name" ;;
esac

# "Exit": the program ends with 0.
click_control "$main" Exit
expect_exit 0 "Exit"
if [[ $case_name == no-place ]]; then
  [[ -e $places ]] && fail "the autostart place was made"
else
  wanted=""
  [[ $case_name == removed ]] || wanted="Vesmo 2.0.desktop"
  [[ $(ls -A "$places") == "$wanted" ]] || fail "the autostart place holds: $(ls -A "$places")"
fi
written=$(find "$home" -name '*.desktop' -o -name autostart)
[[ -z $written ]] || fail "written in the user's folders: $written"
echo "autostart $case_name: ok"
