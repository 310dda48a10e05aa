#!/usr/bin/env bash
# The real program with the connection watcher stored on, inside a private network whose
# only default route goes through a link that reads as a modem (see add_link in lib.sh):
# it starts a run by itself and its request reaches our server on 127.0.0.1; when the
# modem's route gives way to a local network's, the run stops. Nobody clicks anything; the
# watcher looks every 4 s. Nothing can leave the namespace.
# Usage: watcher_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
check_s=4  # how often the watcher looks

begin_scenario namespace display tray
mkdir -p "$work/app"
printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n' >"$work/app/vesmo.ini"
start_in_namespace answer "add_link modem wm0 10"
main=$(window_of "Vesmo 2.0")
wait_server request 1
expect_request 1

# The modem goes and a local network comes: the next check stops the run, closing its
# connection, and none starts again while the local network stays.
in_namespace_shell "ip route del default dev wm0; add_link lan lan0 10"
wait_server close 1
sleep $((2 * check_s + 1))  # the watcher looks twice meanwhile and must start nothing
(($(server_count accept) == 1)) || fail "a run started again on a local network: $(cat "$work/server/log")"

# "Exit" at 16,312 ends the program with 0, the watcher option kept.
click "$main" 40 320
expect_exit 0 "Exit"
grep -q $'^ConCheck=1\r$' "$work/app/vesmo.ini" || fail "the watcher option was not kept"
echo "watcher: ok"
