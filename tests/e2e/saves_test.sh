#!/usr/bin/env bash
# How often the way out writes the settings, counted by watching the program's folder:
# Exit during a run writes them once (the destroy handler); closing the window through the
# window manager (its close button, Alt+F4) when idle writes them twice (the close handler,
# then the destroy handler). Both end with exit code 0. A save writes its three keys, one
# write each.
# Usage: saves_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
keys_per_save=3

# how the program is asked to end | saves expected
cases=(
  "exit-in-run 1"
  "close-idle 2"
)

run_case() {
  local how=$1 saves=$2
  begin_scenario namespace display tray wm a11y
  start_in_namespace answer
  local main
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  watch_settings "$work/app"
  if [[ $how == exit-in-run ]]; then
    click_control "$main" Start
    wait_server request 1
    wait_start_enabled no
    click_control "$main" Exit
  else
    wm_close "$main"
  fi
  expect_exit 0 "$how"
  expect_settings_writes $((saves * keys_per_save)) "$how"
  cmp -s "$work/app/vesmo.ini" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
    fail "$how: unexpected settings file: $(od -c "$work/app/vesmo.ini")"
  echo "$how: ok"
}

run_cases run_case "${cases[@]}"
