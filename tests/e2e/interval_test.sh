#!/usr/bin/env bash
# A run as a user makes it: "High traffic" picked with the keyboard, Start clicked. The
# exact request goes out at once and the status line appears; the second request comes
# 30 s after the first reply; Stop changes the status line, closes the connection and
# nothing more is sent. Takes about 35 s of real time.
# Usage: interval_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
vesmo=$(realpath "$1")
server=$(realpath "$2")
traffic_host=www.msn.com  # the host of the program's traffic address
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup_scenario EXIT
need_namespace

start_display
start_tray
start_in_namespace answer
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

keys "$main" Down Down
[[ "$(checked_radio "$main")" == 4 ]] || fail "Down Down did not check \"High traffic\""
[[ "$(start_enabled "$main")" == yes ]] || fail "Start is not enabled at start-up"
idle_status=$(status_line "$main")

# "Start" at 88+11, 240+12.
clicked=$(now_ms)
click "$main" 120 264
wait_server request 1 2
(($(server_time request 1) - clicked < 1000)) || fail "the first request came late"
expect_request 1
wait_start_enabled "$main" no 2
running_status=$(status_line "$main")
[[ $running_status != "$idle_status" ]] || fail "the status line did not change at Start"

# The second request, 30 s after the first reply ended.
wait_server request 2 40
gap=$(($(server_time request 2) - $(server_time replied 1)))
((gap >= 29800 && gap <= 32000)) || fail "the second request came ${gap} ms after the first reply"
[[ "$(status_line "$main")" == "$running_status" ]] || fail "a transfer changed the status line"

# "Stop" at 88+99, 240+12: the connection closes, the status line changes, no more requests.
clicked=$(now_ms)
click "$main" 225 264
wait_server close "$(server_count accept)" 2
(($(server_time close "$(server_count accept)") - clicked < 1000)) || fail "Stop closed the connection late"
wait_start_enabled "$main" yes 2
stopped_status=$(status_line "$main")
[[ $stopped_status != "$running_status" && $stopped_status != "$idle_status" ]] ||
  fail "the status line did not change at Stop"
sleep 2
(($(server_count request) == 2 && $(server_count accept) == $(server_count close))) ||
  fail "traffic after Stop: $(cat "$work/server/log")"

click "$main" 40 320  # "Exit" at 16,312
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "exit code $status: $(cat "$work/vesmo.log")"
echo "interval: ok"
