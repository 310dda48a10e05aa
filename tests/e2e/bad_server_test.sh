#!/usr/bin/env bash
# A run against a server that never answers, one that resets the connection, and one that
# sends a page of 100 MB: the window keeps answering while the transfer is going on
# ("Enable advanced mode" resizes it), Stop ends the run and closes the connection at the
# server, and the program's memory stays flat. How soon the window answers is printed, not
# judged: a loaded machine may take seconds. PATH-TO-VESMO may be the Windows build
# (vesmo.exe), which then runs under Wine.
# Usage: bad_server_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
need_namespace
max_growth_kb=$((24 * 1024))  # far below the 100 MB page

# page_read: the program's connection to the server holds no unread bytes.
page_read() {
  local unread
  unread=$(in_namespace ss -tnH state established dst 127.0.0.1:80 | awk '{ n += $1 } END { print n + 0 }')
  ((unread == 0))
}

run_case() {
  local mode=$1
  if [[ $vesmo == *.exe ]]; then  # the Windows build, under Wine
    begin_scenario wine display tray
  else
    begin_scenario display tray a11y
  fi
  start_in_namespace "$mode"
  local main pid before
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  pid=$(cat "$work/vesmo.pid")
  before=$(memory_kb "$pid" VmRSS)

  click_control "$main" Start
  wait_server request 1
  [[ $mode == reset ]] && wait_server close 1
  # The silent server and the huge page's held last slice keep the transfer going until
  # the window has answered.
  local clicked answered_ms
  clicked=$(now_ms)
  click_control "$main" "Enable advanced mode"
  wait_for_size "$main" 361x450
  answered_ms=$(($(now_ms) - clicked))
  if [[ $mode == huge ]]; then
    (($(server_count replied) == 0)) || fail "$mode: the page was complete before the window answered"
    touch "$work/server/finish"
    wait_server replied 1
    wait_until "$patience" page_read || fail "$mode: the program did not read the whole page"
  fi
  [[ "$(start_enabled)" == no ]] || fail "$mode: the run ended by itself"

  # A silent server never ends the transfer, nor closes the connection: Stop must.
  click_control "$main" Stop
  wait_start_enabled yes
  if [[ $mode != reset ]]; then
    wait_until "$patience" eval '(($(server_count close) >= 1))' ||
      fail "$mode: Stop did not close the connection"
  fi
  local peak
  peak=$(memory_kb "$pid" VmHWM)
  ((peak - before < max_growth_kb)) ||
    fail "$mode: memory grew from ${before} kB to a peak of ${peak} kB"

  click_control "$main" Exit
  expect_exit 0 "$mode"
  (($(server_count request) == 1)) || fail "$mode: more requests than one: $(cat "$work/server/log")"
  echo "$mode: ok (the window answered in $answered_ms ms; memory ${before} kB, peak ${peak} kB)"
}

run_cases run_case silent reset huge
