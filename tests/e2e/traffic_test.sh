#!/usr/bin/env bash
# The real program keeping a line busy, inside a private network where the traffic host
# is a server of ours on 127.0.0.1: a run started from the keyboard, the request on the
# wire, and Stop closing the kept-alive connection. Nothing can leave the namespace.
# Usage: traffic_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
begin_scenario namespace display tray a11y

start_in_namespace answer
main=$(window_of "Vesmo 2.0")

start_by_keyboard "$main"

# "Stop": the kept-alive connection is closed.
click_control "$main" Stop
wait_until "$patience" grep -q '^close 1$' "$work/server/events" ||
  fail "Stop did not close the connection"
[[ ! -e "$work/server/request-2" ]] || fail "a second request after Stop"

# "Exit": the program ends with 0 (and the server with it).
click_control "$main" Exit
expect_exit 0 "Exit"
echo "traffic: ok"
