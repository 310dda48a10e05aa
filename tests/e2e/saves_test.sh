#!/usr/bin/env bash
# How often the way out writes the settings, counted by watching the program's folder:
# Exit during a run writes them once (the destroy handler), closing the window with
# Alt+F4 when idle writes them twice (the close handler, then the destroy handler). Both
# end with exit code 0. A save writes its three keys, one write each.
# Usage: saves_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
vesmo=$(realpath "$1")
server=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
need_namespace
keys_per_save=3

# how the program is asked to end | saves expected
cases=(
  "exit-in-run 1"
  "close-idle 2"
)

run_case() {
  local how=$1 saves=$2
  work=$(mktemp -d)
  trap cleanup_scenario EXIT
  start_display
  start_tray
  start_wm
  start_in_namespace answer
  local main
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  watch_settings "$work/app"
  if [[ $how == exit-in-run ]]; then
    click "$main" 120 264  # "Start"
    wait_server request 1 2
    wait_start_enabled "$main" no 2
    click "$main" 40 320  # "Exit"
  else
    keys "$main" alt+F4
  fi
  local status=0
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "$how: the program did not end"
  wait "$program_pid" || status=$?
  program_pid=""
  [[ $status -eq 0 ]] || fail "$how: exit code $status: $(cat "$work/vesmo.log")"
  sleep 0.3  # the last events reach the watcher
  (($(settings_writes) == saves * keys_per_save)) ||
    fail "$how: $(settings_writes) writes, expected $((saves * keys_per_save)): $(cat "$work/settings-events")"
  cmp -s "$work/app/vesmo.ini" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
    fail "$how: unexpected settings file: $(od -c "$work/app/vesmo.ini")"
  echo "$how: ok"
}

for c in "${cases[@]}"; do
  (run_case $c)
done
