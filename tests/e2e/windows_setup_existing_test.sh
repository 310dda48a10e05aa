#!/usr/bin/env bash
# The setup program and the uninstaller under Wine where Vesmo is installed already, each
# case in a fresh prefix. They close a running Vesmo as Windows' Restart Manager does (the
# end of the session, for that program alone): it saves its settings and ends at once,
# during a run too. One that does not answer (stopped here, as a hung program is) is left
# as it was: once it answers again, it goes on, also after its run.
#   update-running  "/S" while the installed program runs: the program is closed (its
#                   settings saved), the new program installed, exit 0
#   update-in-run   the same while a run is going on
#   update-hung     "/S" while the program does not answer: exit code 2, the old program
#                   and its entry kept; the program, back, stops its run and goes on
#   remove-running  the silent uninstall command while the program runs: closed, saved,
#                   and then everything removed
#   remove-hung     the same while the program does not answer: nothing removed, and run
#                   in place (where its exit code is the outcome's) it ends with a code not
#                   0; the program, back, stops its run and goes on
#   remove-retry    the uninstaller run by hand while the program, in a run, does not
#                   answer: it says that Vesmo must be closed, having removed nothing; the
#                   program answers again, and "Retry" closes it (saved) and removes it
#   remove-cancel   the same, but "Cancel": nothing removed, and the program, back, stops
#                   its run and goes on
#   same-folder     a second "/S" after an install into a folder of the user's choice:
#                   the same folder again, one copy
#   old-copy        an install into another folder, then the uninstaller of the first
#                   copy: it removes its own files, the new copy keeps its entry and
#                   shortcut
#   uninstaller-held the silent uninstall command while an uninstaller run in place by
#                   hand waits at its confirmation, holding uninstall.exe (as the entry's
#                   own, handing over, holds it for a moment): the program goes at once,
#                   the uninstaller as soon as the other one is cancelled
#   newer-installed Vesmo 2.10 installed: the setup programs of 2.9 and of this build run
#                   with "/S" end with a code not 0, leaving the newer program byte for
#                   byte and its entry; 2.9's run by hand says that a newer Vesmo is
#                   installed and asks: "No" (the default) changes nothing, "Yes" installs
#   older-installed Vesmo 2.9 installed: 2.10's setup program replaces it silently (2.10
#                   is the newer, number by number), as an equal version's does
# Usage: windows_setup_existing_test.sh PATH-TO-VESMO.EXE PATH-TO-VESMO-SETUP.EXE CASE...
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo setup -- "$@"
shift 2

hkcu_run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# The start of each case: a prefix, a display, one Wine server in an empty network of its
# own (nothing the programs start reaches anything), the install folders.
begin_case() {
  begin_scenario wine display wm
  keep_wine_server unshare --net
  setup_places
}

# install: the setup program run silently; fails unless it ends with 0.
install() {
  "$wine" "$setup" /S || fail "the silent installation ended with $?"
}

# install_into DIR: the same into a folder of the user's choice, given as a user types it
# (unquoted, last, blanks and all: Wine would quote an argument with blanks, and a quoted
# /D= is not taken).
install_into() {
  local target
  target=$(windows_path "$1") || exit 1
  cp "$setup" "$WINEPREFIX/drive_c/vesmo-setup.exe"
  "$wine" cmd /c "C:\vesmo-setup.exe /S /D=$target" ||
    fail "the silent installation into $1 ended with $?"
}

# entry_version_is VERSION: the uninstall entry shows VERSION.
entry_version_is() {
  [[ "$(entry_value DisplayVersion)" == "$1" ]] ||
    fail "the entry shows version '$(entry_value DisplayVersion)', not $1"
}

# make_older DIR: the installed program replaced by a copy that differs from the built
# one (data after its end, which Windows ignores), as an earlier version would; the copy
# lands in $work/older.exe too.
make_older() {
  { cat "$vesmo"; printf 'an earlier build'; } >"$work/older.exe"
  cp "$work/older.exe" "$1/vesmo.exe"
}

# start_installed DIR: the program of DIR started, its main window in $main, its process
# in $program.
start_installed() {
  unshare --net "$wine" "$1/vesmo.exe" >"$work/vesmo.log" 2>&1 &
  program=$!
  main=$(window_of "Vesmo 2.0")
}

# change_unsaved DIR: "Enable advanced mode" ticked, which saves nothing by itself: the
# settings hold it only when the program saved them on closing.
change_unsaved() {
  wait_until "$patience" test -f "$1/vesmo.ini" || fail "the program made no vesmo.ini"
  click_control "$main" "Enable advanced mode"
  wait_for_size "$main" 361x450
  grep -q $'^AdvMode=0\r$' "$1/vesmo.ini" || fail "advanced mode saved too early"
}

# start_run: Start pressed; in the empty network the run keeps failing and going on until
# Stop, and the program ends only after it.
start_run() {
  click_control "$main" Start
  wait_start_enabled no
}

running() { kill -0 "$program" 2>/dev/null; }

# hang / wake: the program stops answering its messages, as a hung program does, and
# answers again.
hang() { kill -STOP "$program"; }
wake() { kill -CONT "$program"; }

# expect_goes_on_after_run: the program stops its run when told and goes on afterwards,
# not left to end by itself. Two changes, each shown before the next is made: the second
# is taken after the run has seen its Stop, when a program marked as ending is gone.
expect_goes_on_after_run() {
  xdotool windowactivate --sync "$main"  # in front of the setup program's windows
  click_control "$main" Stop
  click_control "$main" "Enable advanced mode"
  wait_for_size "$main" 361x450
  click_control "$main" "Enable advanced mode"
  wait_for_size "$main" 361x340
  running || fail "the program ended after its run"
  wait_start_enabled yes
}

# uninstall_in_place: the uninstaller in $folder run silently in place, where its exit
# code is the outcome's (it hands over to no copy of itself).
uninstall_in_place() {
  local in_place
  in_place=$(windows_path "$folder") || exit 1
  "$wine" "$folder/uninstall.exe" /S "_?=$in_place"
}

# add_autostart_value: the value "Add to Autostart" writes for the installed program.
add_autostart_value() {
  local installed
  installed=$(windows_path "$folder/vesmo.exe") || exit 1
  "$wine" reg add "$hkcu_run" /v "Vesmo 2.0" /t REG_SZ /d "$installed" /f >/dev/null 2>&1
}

# uninstall_by_hand: the uninstaller run in place as a user runs it, its confirmation
# accepted; sets uninstaller to its process.
uninstall_by_hand() {
  local in_place
  in_place=$(windows_path "$folder") || exit 1
  "$wine" "$folder/uninstall.exe" "_?=$in_place" >"$work/uninstall.log" 2>&1 &
  uninstaller=$!
  keys "$(window_of "Vesmo 2.0 Uninstall: Confirmation")" Return
}

# wait_for_message: waits for the message that Vesmo must be closed (or, where the
# uninstaller goes on regardless, its end) and sets message to its window.
wait_for_message() {
  message=""
  wait_until 180 eval 'message=$(xdotool search --onlyvisible --name "^Vesmo 2.0 Uninstall\$" | head -n 1)
    [[ -n $message ]] || shown "Vesmo 2.0 Uninstall: Completed"' || true
  [[ -n $message ]] || fail "no message that Vesmo must be closed"
}

# expect_closed_and_saved DIR: the program ended with 0, its settings saved on the way.
expect_closed_and_saved() {
  wait_until "$patience" eval '! running' || fail "the program was not closed"
  local status=0
  wait "$program" || status=$?
  ((status == 0)) || fail "the program ended with $status"
  grep -q $'^AdvMode=1\r$' "$1/vesmo.ini" ||
    fail "the program was not closed as a user closes it: its settings were not saved"
}

# expect_installed DIR PROGRAM: DIR holds PROGRAM and the uninstaller, and the entry and
# the shortcut are there and name DIR.
expect_installed() {
  [[ -f "$1/vesmo.exe" ]] || fail "no $1/vesmo.exe: $(ls -la "$1" 2>&1)"
  cmp -s "$2" "$1/vesmo.exe" ||
    fail "$1/vesmo.exe is not $2: $(cmp "$2" "$1/vesmo.exe" 2>&1; ls -la "$1" 2>&1)"
  [[ -f "$1/uninstall.exe" ]] || fail "no uninstaller in $1"
  [[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
  local location
  location=$(windows_path "$1") || exit 1
  [[ "$(entry_value InstallLocation)" == "$location" ]] ||
    fail "the entry names $(entry_value InstallLocation), not $1"
}

# handed_over_uninstallers: the copies an uninstaller started of itself in the temporary
# folder (where it runs from, so that its own file can go) and that still run.
handed_over_uninstallers() {
  local process
  for process in /proc/[0-9]*; do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$process/environ" 2>/dev/null || continue
    tr '\0' ' ' <"$process/cmdline" 2>/dev/null | grep -q '\\~nsu[^\\]*\.tmp\\' &&
      echo "${process#/proc/}"
  done
  return 0
}

# uninstall_as_entry_says: the entry's silent uninstall command; it hands its work to a
# copy of itself and returns at once.
uninstall_as_entry_says() {
  local quiet command uninstaller
  quiet=$(entry_value QuietUninstallString) || true
  [[ -n $quiet ]] || fail "no silent uninstall command"
  eval "command=($quiet)"
  uninstaller=$(unix_path "${command[0]}") || exit 1
  "$wine" "$uninstaller" "${command[@]:1}" ||
    fail "the silent uninstall command ended with $?"
}

run_case() {
  begin_case
  case $1 in
  update-running)
    install
    make_older "$folder"
    start_installed "$folder"
    change_unsaved "$folder"
    install
    expect_closed_and_saved "$folder"
    expect_installed "$folder" "$vesmo"
    ;;
  update-in-run)
    install
    make_older "$folder"
    start_installed "$folder"
    change_unsaved "$folder"
    start_run
    install
    expect_closed_and_saved "$folder"
    expect_installed "$folder" "$vesmo"
    ;;
  update-hung)
    install
    make_older "$folder"
    start_installed "$folder"
    start_run
    hang
    local status=0
    "$wine" "$setup" /S || status=$?
    ((status == 2)) || fail "the installation ended with $status while the program ran on"
    wake
    running || fail "the program did not go on"
    expect_installed "$folder" "$work/older.exe"
    expect_goes_on_after_run
    ;;
  remove-running)
    install
    start_installed "$folder"
    change_unsaved "$folder"
    add_autostart_value
    uninstall_as_entry_says
    expect_closed_and_saved "$folder"
    wait_until "$patience" test ! -e "$folder/vesmo.exe" || fail "the program is still installed"
    wait_until "$patience" bash -c "! '$wine' reg query '$entry' >/dev/null 2>&1" ||
      fail "the uninstall entry is still there"
    wait_until "$patience" test ! -e "$folder/uninstall.exe" || fail "the uninstaller is still there"
    [[ ! -e "$shortcut" ]] || fail "the shortcut is still there"
    "$wine" reg query "$hkcu_run" /v "Vesmo 2.0" >/dev/null 2>&1 && fail "the autostart value stayed"
    ;;
  remove-hung)
    install
    add_autostart_value
    start_installed "$folder"
    start_run
    hang
    # As "Installed apps" runs it: the copy it hands over to (started by the time the
    # command returns) runs until it gives up.
    uninstall_as_entry_says
    wait_until 300 eval '[[ -z "$(handed_over_uninstallers)" ]]' ||
      fail "the uninstaller's copy did not end"
    # In place, where the uninstaller's own exit code is the outcome's.
    local status=0
    uninstall_in_place || status=$?
    ((status != 0)) || fail "the uninstaller reported success while the program ran on"
    wake
    running || fail "the program did not go on"
    expect_installed "$folder" "$vesmo"
    "$wine" reg query "$hkcu_run" /v "Vesmo 2.0" >/dev/null 2>&1 ||
      fail "the autostart value went, the program stayed"
    expect_goes_on_after_run
    ;;
  remove-retry)
    install
    start_installed "$folder"
    change_unsaved "$folder"
    start_run
    hang
    uninstall_by_hand
    wait_for_message
    wake
    running || fail "the program did not go on"
    expect_installed "$folder" "$vesmo"
    # Retry: the program, answering now, is closed in its run, its settings saved.
    keys "$message" Return
    expect_closed_and_saved "$folder"
    keys "$(window_of "Vesmo 2.0 Uninstall: Completed")" Return
    wait_until "$patience" eval '! kill -0 $uninstaller 2>/dev/null' || fail "the uninstaller did not end"
    wait "$uninstaller" || fail "the uninstaller ended with $?"
    [[ ! -e "$folder/vesmo.exe" ]] || fail "the program is still installed"
    "$wine" reg query "$entry" >/dev/null 2>&1 && fail "the uninstall entry is still there"
    [[ ! -e "$shortcut" ]] || fail "the shortcut is still there"
    ;;
  remove-cancel)
    install
    start_installed "$folder"
    start_run
    hang
    uninstall_by_hand
    wait_for_message
    keys "$message" Escape
    wake
    running || fail "the program did not go on"
    expect_installed "$folder" "$vesmo"
    expect_goes_on_after_run
    expect_installed "$folder" "$vesmo"
    ;;
  same-folder)
    local chosen="$WINEPREFIX/drive_c/My Apps/Vesmo"
    install_into "$chosen"
    expect_installed "$chosen" "$vesmo"
    make_older "$chosen"
    install
    expect_installed "$chosen" "$vesmo"
    [[ ! -e "$folder" ]] || fail "a second copy went into the default folder"
    uninstall_as_entry_says
    wait_until "$patience" test ! -e "$chosen/vesmo.exe" || fail "the program is still installed"
    ;;
  old-copy)
    local other="$WINEPREFIX/drive_c/Other"
    install
    install_into "$other"
    expect_installed "$other" "$vesmo"
    local status=0
    uninstall_in_place || status=$?
    ((status == 0)) || fail "the first copy's uninstaller ended with $status"
    [[ ! -e "$folder/vesmo.exe" ]] || fail "the first copy's program stayed"
    expect_installed "$other" "$vesmo"
    ;;
  uninstaller-held)
    install
    local in_place held confirmation
    in_place=$(windows_path "$folder") || exit 1
    "$wine" "$folder/uninstall.exe" "_?=$in_place" >"$work/held.log" 2>&1 &
    held=$!
    confirmation=$(window_of "Vesmo 2.0 Uninstall: Confirmation")
    uninstall_as_entry_says
    wait_until "$patience" test ! -e "$folder/vesmo.exe" || fail "the program is still installed"
    [[ -e "$folder/uninstall.exe" ]] || fail "the uninstaller went while it ran"
    keys "$confirmation" Escape
    wait "$held" || true
    wait_until "$patience" test ! -e "$folder/uninstall.exe" ||
      fail "the uninstaller stayed after its file was free"
    wait_until "$patience" eval '[[ -z "$(handed_over_uninstallers)" ]]' ||
      fail "the uninstaller's copy did not end"
    [[ ! -e "$shortcut" ]] || fail "the shortcut is still there"
    ;;
  newer-installed)
    make_setup "$setup" "$vesmo" 2.10 "$work/setup-2.10.exe"
    make_setup "$setup" "$vesmo" 2.9 "$work/setup-2.9.exe"
    "$wine" "$work/setup-2.10.exe" /S || fail "the 2.10 installation ended with $?"
    entry_version_is 2.10
    # The newer program differs from every setup program's.
    { cat "$vesmo"; printf 'a newer build'; } >"$work/newer.exe"
    cp "$work/newer.exe" "$folder/vesmo.exe"
    local older status
    for older in "$work/setup-2.9.exe" "$setup"; do
      status=0
      "$wine" "$older" /S || status=$?
      ((status != 0)) || fail "$(basename "$older") /S replaced a newer Vesmo and ended with 0"
      expect_installed "$folder" "$work/newer.exe"
      entry_version_is 2.10
    done
    # By hand: the message, "No" first.
    "$wine" "$work/setup-2.9.exe" >"$work/setup.log" 2>&1 &
    local by_hand=$!
    keys "$(window_of "Vesmo 2.9 Setup")" Return
    status=0
    wait "$by_hand" || status=$?
    ((status != 0)) || fail "the setup program went on, or ended with 0, after \"No\""
    expect_installed "$folder" "$work/newer.exe"
    entry_version_is 2.10
    # "Yes": the older one is installed after all, into the same folder.
    "$wine" "$work/setup-2.9.exe" >"$work/setup.log" 2>&1 &
    by_hand=$!
    keys "$(window_of "Vesmo 2.9 Setup")" y
    keys "$(window_of "Vesmo 2.9 Setup: Installation Folder")" Return
    keys "$(window_of "Vesmo 2.9 Setup: Completed")" Return
    wait_until "$patience" eval '! kill -0 $by_hand 2>/dev/null' || fail "the setup did not end"
    wait "$by_hand" || fail "the setup program ended with $? after \"Yes\""
    expect_installed "$folder" "$vesmo"
    entry_version_is 2.9
    ;;
  older-installed)
    make_setup "$setup" "$vesmo" 2.9 "$work/setup-2.9.exe"
    make_setup "$setup" "$vesmo" 2.10 "$work/setup-2.10.exe"
    "$wine" "$work/setup-2.9.exe" /S || fail "the 2.9 installation ended with $?"
    entry_version_is 2.9
    make_older "$folder"
    "$wine" "$work/setup-2.10.exe" /S || fail "the 2.10 installation over 2.9 ended with $?"
    expect_installed "$folder" "$vesmo"
    entry_version_is 2.10
    ;;
  *) fail "unknown case $1" ;;
  esac
  echo "PASS: $1"
}

run_cases run_case "$@"
