#!/usr/bin/env bash
# A run as a user makes it: "High traffic" picked with the keyboard, Start clicked. The
# exact request goes out at once and the status line appears; the second request comes
# 30 s after the first reply; Stop changes the status line, closes the connection and
# nothing more is sent. Takes about 35 s of real time.
# Usage: interval_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
begin_scenario namespace display tray a11y

start_in_namespace answer
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

keys "$main" Down Down
expect_radio "High traffic" "Down Down did not check \"High traffic\""
[[ "$(start_enabled)" == yes ]] || fail "Start is not enabled at start-up"
idle_status=$(status_line)

# status_differs TEXT...: the status line shows none of these.
status_differs() {
  local now
  now=$(status_line)
  for shown_before; do [[ $now != "$shown_before" ]] || return 1; done
}

# "Start": the exact request goes out at once, the status line changes.
clicked=$(now_ms)
click_control "$main" Start
wait_server request 1
expect_at_once request 1 "$clicked" "the first request"
expect_request 1
wait_start_enabled no
wait_until "$patience" status_differs "$idle_status" || fail "the status line did not change at Start"
running_status=$(status_line)

# The second request, 30 s after the first reply ended.
expect_second_request_after 30000
[[ "$(status_line)" == "$running_status" ]] || fail "a transfer changed the status line"

# "Stop": the connection closes, the status line changes, no more requests.
clicked=$(now_ms)
click_control "$main" Stop
wait_server close "$(server_count accept)"
expect_at_once close "$(server_count accept)" "$clicked" "the close at Stop"
wait_start_enabled yes
wait_until "$patience" status_differs "$running_status" "$idle_status" ||
  fail "the status line did not change at Stop"
sleep 2  # nothing more is sent meanwhile
(($(server_count request) == 2 && $(server_count accept) == $(server_count close))) ||
  fail "traffic after Stop: $(cat "$work/server/log")"

click_control "$main" Exit
expect_exit 0 "Exit"
echo "interval: ok"
