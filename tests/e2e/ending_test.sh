#!/usr/bin/env bash
# The real program asked to end from outside, with advanced mode switched on just before:
# by each termination signal (also while the About window is open), and by its X server
# going away. Every way out saves the settings and ends with exit code 0.
# Usage: ending_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

# how the program is asked to end | what is open at that moment
cases=(
  "TERM main"
  "INT main"
  "HUP main"
  "TERM about"
  "display main"
)

# ask_to_end HOW: a signal to the program, or its X server killed.
ask_to_end() {
  if [[ $1 == display ]]; then
    kill "$xvfb_pid"
    wait "$xvfb_pid" || true
    xvfb_pid=""
  else
    kill -s "$1" "$program_pid"
  fi
}

run_case() {
  local how=$1 open=$2
  begin_scenario display tray
  start_program "$work"
  local main
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  # "Enable advanced mode" at 136,312: changed, but not saved by itself.
  click "$main" 150 320
  wait_for_size "$main" 361x450
  grep -q $'^AdvMode=0\r$' "$work/vesmo.ini" || fail "advanced mode saved too early"
  if [[ $open == about ]]; then
    click "$main" 96 320  # "About" at 72,312
    window_of "Vesmo 2.0 About" >/dev/null
  fi
  ask_to_end "$how"
  expect_exit 0 "$how ($open)"
  grep -q $'^AdvMode=1\r$' "$work/vesmo.ini" ||
    fail "$how ($open): advanced mode was not saved: $(od -c "$work/vesmo.ini")"
  echo "$how ($open): ok"
}

run_cases run_case "${cases[@]}"
