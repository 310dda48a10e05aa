#!/usr/bin/env bash
# The Windows setup program under Wine, in a fresh prefix: "/S" installs vesmo.exe for the
# current user into %LOCALAPPDATA%\Programs\Vesmo with a Start-menu shortcut and an
# uninstall entry that gives the size; the installed program starts and keeps its
# settings beside it; the uninstaller, run silently as the entry says, removes the
# program, the shortcut, the entry and the autostart value that starts it, and leaves
# vesmo.ini.
# Usage: windows_setup_test.sh PATH-TO-VESMO.EXE PATH-TO-VESMO-SETUP.EXE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo setup -- "$@"
begin_scenario wine display wm
# Wine programs one after another: one server, in an empty network of its own, so that the
# programs it makes sockets for reach nothing.
keep_wine_server unshare --net

setup_places
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'

"$wine" "$setup" /S || fail "the silent installation failed"
cmp "$vesmo" "$folder/vesmo.exe" || fail "the installed program is not the built one"
[[ -f "$folder/uninstall.exe" ]] || fail "no uninstaller"
[[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
[[ "$(entry_value DisplayName)" == Vesmo ]] || fail "no uninstall entry"
[[ "$(entry_value DisplayVersion)" =~ ^[0-9]+\.[0-9]+ ]] || fail "the entry has no version"
[[ -n "$(entry_value Publisher)" ]] || fail "the entry has no publisher"
[[ "$(entry_value DisplayIcon)" == *'\vesmo.exe,0' ]] || fail "the entry has no icon"
quiet=$(entry_value QuietUninstallString)
[[ "$quiet" == *'uninstall.exe" /S' ]] || fail "no silent uninstall command: $quiet"
[[ "$(entry_value UninstallString)" == *'uninstall.exe"' ]] || fail "no uninstall command"
# The size "Installed apps" shows, in KB: what the program and its uninstaller take.
size=$(entry_value EstimatedSize) || true
[[ $size =~ ^0x[0-9a-f]+$ ]] || fail "the entry has no size: '$size'"
installed_bytes=$(($(stat -c %s "$folder/vesmo.exe") + $(stat -c %s "$folder/uninstall.exe")))
((size * 1024 >= installed_bytes && size * 1024 < installed_bytes + 1024)) ||
  fail "the entry's size is $((size)) KB, the installed files take $installed_bytes bytes"

# The installed program starts and makes its settings beside itself (nothing here presses
# Start, and it runs in a network of its own all the same); closing it as another program
# does (taskkill without /f) ends it, saved.
unshare --net "$wine" "$folder/vesmo.exe" >"$work/vesmo.log" 2>&1 &
program=$!
wait_until 60 test -f "$folder/vesmo.ini" || fail "the installed program made no vesmo.ini"
wait_until 60 xdotool search --name '^Vesmo 2.0$' >/dev/null || fail "no window"
"$wine" taskkill /im vesmo.exe >/dev/null 2>&1 || true
wait_until 60 bash -c "! kill -0 $program 2>/dev/null" || fail "the program did not close"
wait "$program" || fail "the program ended with $?"

# "Add to Autostart" as an administrator would have it, beside a value of another program.
installed_path=$(windows_path "$folder/vesmo.exe") || exit 1
"$wine" reg add "$run_key" /v "Vesmo 2.0" /t REG_SZ /d "$installed_path" /f >/dev/null 2>&1
"$wine" reg add "$run_key" /v Other /t REG_SZ /d 'C:\other.exe' /f >/dev/null 2>&1

# The uninstaller copies itself away and returns at once: wait for what it removes.
eval "uninstall=($quiet)"
uninstaller=$(unix_path "${uninstall[0]}") || exit 1
"$wine" "$uninstaller" "${uninstall[@]:1}" ||
  fail "the silent uninstallation failed"
wait_until 60 test ! -e "$folder/vesmo.exe" || fail "the program is still installed"
wait_until 60 test ! -e "$folder/uninstall.exe" || fail "the uninstaller is still there"
wait_until 60 test ! -e "$shortcut" || fail "the shortcut is still there"
wait_until 60 bash -c "! '$wine' reg query '$entry' >/dev/null 2>&1" ||
  fail "the uninstall entry is still there"
"$wine" reg query "$run_key" /v "Vesmo 2.0" >/dev/null 2>&1 && fail "the autostart value stayed"
"$wine" reg query "$run_key" /v Other >/dev/null 2>&1 || fail "another program's value went"
[[ -f "$folder/vesmo.ini" ]] || fail "the settings went with the program"
echo "PASS"
