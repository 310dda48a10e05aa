#!/usr/bin/env bash
# The setup program and the uninstaller under Wine where Vesmo is installed already, each
# case in a fresh prefix:
#   same-folder     a second "/S" after an install into a folder of the user's choice:
#                   the same folder again, one copy
#   old-copy        an install into another folder, then the uninstaller of the first
#                   copy: it removes its own files, the new copy keeps its entry and
#                   shortcut
# Usage: windows_setup_existing_test.sh PATH-TO-VESMO.EXE PATH-TO-VESMO-SETUP.EXE CASE...
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo setup -- "$@"
shift 2

entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesmo'

# The start of each case: a prefix, a display, one Wine server in an empty network of its
# own (nothing the programs start reaches anything), the install folders.
begin_case() {
  begin_scenario wine display wm
  keep_wine_server unshare --net
  user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
  folder="$user_dir/AppData/Local/Programs/Vesmo"
  shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vesmo.lnk"
}

# entry_value NAME: a value of the uninstall entry, or nothing.
entry_value() {
  "$wine" reg query "$entry" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}

windows_path() { "$wine" winepath -w "$1" | tr -d '\r'; }

# install: the setup program run silently; fails unless it ends with 0.
install() {
  "$wine" "$setup" /S || fail "the silent installation ended with $?"
}

# install_into DIR: the same into a folder of the user's choice, given as a user types it
# (unquoted, last, blanks and all: Wine would quote an argument with blanks, and a quoted
# /D= is not taken).
install_into() {
  cp "$setup" "$WINEPREFIX/drive_c/vesmo-setup.exe"
  "$wine" cmd /c "C:\vesmo-setup.exe /S /D=$(windows_path "$1")" ||
    fail "the silent installation into $1 ended with $?"
}

# make_older DIR: the installed program replaced by a copy that differs from the built
# one (data after its end, which Windows ignores), as an earlier version would; the copy
# lands in $work/older.exe too.
make_older() {
  { cat "$vesmo"; printf 'an earlier build'; } >"$work/older.exe"
  cp "$work/older.exe" "$1/vesmo.exe"
}

# expect_installed DIR PROGRAM: DIR holds PROGRAM and the uninstaller, and the entry and
# the shortcut are there and name DIR.
expect_installed() {
  cmp -s "$2" "$1/vesmo.exe" || fail "$1/vesmo.exe is not $2"
  [[ -f "$1/uninstall.exe" ]] || fail "no uninstaller in $1"
  [[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
  [[ "$(entry_value InstallLocation)" == "$(windows_path "$1")" ]] ||
    fail "the entry names $(entry_value InstallLocation), not $1"
}

# uninstall_as_entry_says: the entry's silent uninstall command; it hands its work to a
# copy of itself and returns at once.
uninstall_as_entry_says() {
  local quiet command
  quiet=$(entry_value QuietUninstallString) || true
  [[ -n $quiet ]] || fail "no silent uninstall command"
  eval "command=($quiet)"
  "$wine" "$("$wine" winepath -u "${command[0]}" | tr -d '\r')" "${command[@]:1}" ||
    fail "the silent uninstall command ended with $?"
}

run_case() {
  begin_case
  case $1 in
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
    "$wine" "$folder/uninstall.exe" /S "_?=$(windows_path "$folder")" || status=$?
    ((status == 0)) || fail "the first copy's uninstaller ended with $status"
    [[ ! -e "$folder/vesmo.exe" ]] || fail "the first copy's program stayed"
    expect_installed "$other" "$vesmo"
    ;;
  *) fail "unknown case $1" ;;
  esac
  echo "PASS: $1"
}

run_cases run_case "$@"
