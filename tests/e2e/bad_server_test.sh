#!/usr/bin/env bash
# A run against a server that never answers, one that resets the connection, and one that
# sends a page of 100 MB: the window keeps answering ("Enable advanced mode" resizes it
# within a second), Stop ends the run within a second, closing the connection at the
# server, and the program's memory stays flat. PATH-TO-VESMO may be the Windows build
# (vesmo.exe), which then runs under Wine.
# Usage: bad_server_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
vesmo=$(realpath "$1")
server=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
need_namespace
max_growth_kb=$((24 * 1024))  # far below the 100 MB page

# within_a_second CHECK...: true when the check holds within one second.
within_a_second() {
  for _ in $(seq 10); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

run_case() {
  local mode=$1
  work=$(mktemp -d)
  if [[ $vesmo == *.exe ]]; then  # the Windows build, under Wine
    trap cleanup_wine EXIT
    find_wine
  else
    trap cleanup_scenario EXIT
  fi
  start_display
  start_tray
  [[ $vesmo == *.exe ]] && prepare_wine
  start_in_namespace "$mode"
  local main pid before
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  pid=$(cat "$work/vesmo.pid")
  before=$(memory_kb "$pid" VmRSS)

  click "$main" 120 264  # "Start"
  wait_server request 1 2
  [[ $mode == reset ]] && wait_server close 1 2
  sleep 0.5
  click "$main" 150 320  # "Enable advanced mode"
  within_a_second [ "$(size_of "$main")" == 361x450 ] ||
    fail "$mode: the window did not answer within a second"
  if [[ $mode == huge ]]; then
    wait_server replied 1 10
    sleep 0.5  # the last bytes are read
  fi
  [[ "$(start_enabled "$main")" == no ]] || fail "$mode: the run ended by itself"

  click "$main" 225 264  # "Stop"
  within_a_second [ "$(start_enabled "$main")" == yes ] ||
    fail "$mode: Stop did not end the run within a second"
  if [[ $mode != reset ]]; then
    within_a_second [ "$(server_count close)" -ge 1 ] ||
      fail "$mode: Stop did not close the connection within a second"
  fi
  local peak
  peak=$(memory_kb "$pid" VmHWM)
  ((peak - before < max_growth_kb)) ||
    fail "$mode: memory grew from ${before} kB to a peak of ${peak} kB"

  click "$main" 40 320  # "Exit"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [[ $status -eq 0 ]] || fail "$mode: exit code $status: $(cat "$work/vesmo.log")"
  (($(server_count request) == 1)) || fail "$mode: more requests than one: $(cat "$work/server/log")"
  echo "$mode: ok (memory ${before} kB, peak ${peak} kB)"
}

for mode in silent reset huge; do
  (run_case "$mode")
done
