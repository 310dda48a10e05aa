#!/usr/bin/env bash
# The Windows build under Wine at log-off (WM_QUERYENDSESSION, then WM_ENDSESSION, which
# "wineboot --end-session" sends every program of the session) while its settings folder
# and file refuse the save: nobody is there to answer an error box, so it shows none, puts
# the error's text in the event log (Wine writes that to its error output) and ends with 0,
# during a run too.
# Usage: windows_logoff_test.sh PATH-TO-VESMO.EXE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

begin_scenario wine display wm
# In an empty network of its own: the run reaches nothing and goes on until the end.
keep_wine_server unshare --net
app="$work/app"
mkdir "$app"
cp "$vesmo" "$app/vesmo.exe"
# Every key there already, so that start-up writes nothing.
printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n' >"$app/vesmo.ini"
cp "$app/vesmo.ini" "$work/stored.ini"
# Without root's override of permission bits, as any user is; Wine's event log messages
# on its error output.
WINEDEBUG=err+eventlog "$(dirname "$0")/../support/without_file_override.sh" \
  "$wine" "$app/vesmo.exe" >"$work/vesmo.log" 2>&1 &
program=$!
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340
click_control "$main" Start
wait_start_enabled no
chmod a-w "$app" "$app/vesmo.ini"

# wineboot waits for every program's answer; one held at a box would hold it too.
timeout "$patience" "$wine" wineboot --end-session >"$work/wineboot.log" 2>&1 || true
wait_until "$patience" eval '! kill -0 "$program" 2>/dev/null' ||
  fail "the program did not end at log-off: $(cat "$work/vesmo.log")"
status=0
wait "$program" || status=$?
((status == 0)) || fail "the program ended with $status: $(cat "$work/vesmo.log")"
grep -qF 'vesmo.ini kann nicht geschrieben werden.' "$work/vesmo.log" ||
  fail "the error is not in the event log: $(cat "$work/vesmo.log")"
cmp -s "$app/vesmo.ini" "$work/stored.ini" || fail "the settings changed"
echo "PASS: log-off with a refused save"
