#!/usr/bin/env bash
# The real program with the connection watcher stored on, inside a private network whose
# default routes go through links of the test's making (see add_link in lib.sh): the link
# that carries the default route the kernel prefers (the lowest metric) tells the watcher
# what it is on. A modem link starts a run by itself, whose request reaches our server on
# 127.0.0.1; a local network stops it. With both links up, the one of the lower metric
# decides which way a run goes. A modem link without carrier is no link. Nobody clicks
# anything; the watcher looks every 4 s. Nothing can leave the namespace.
# Usage: watcher_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER CASE
#   modem            a modem's route; then a local network's instead of it: the run stops
#   modem-first      a modem's route and a local network's of a higher metric: a run starts
#                    and goes on; the local network's route moves below it: the run stops
#   lan-first        a local network's route and a modem's of a higher metric: no run; the
#                    local network's route goes: a run; it comes back: the run stops, none
#                    starts again
#   no-carrier       a modem link that has no carrier (a tun device nobody holds): no run;
#                    a second modem link with carrier comes: a run
#   peer-down        a modem link whose other end is down: no run; that end comes up: a run
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
case_name=$3
check_s=4  # how often the watcher looks

# no_run_for SECONDS WHAT: no connection reaches the server for that long.
no_run_for() {
  local accepted
  accepted=$(server_count accept)
  sleep "$1"  # the watcher looks several times meanwhile and must start nothing
  (($(server_count accept) == accepted)) || fail "$2: $(cat "$work/server/log")"
}

# expect_run WHAT: a run starts by itself, its request comes in.
expect_run() {
  local accepted
  accepted=$(server_count accept)
  wait_server request $((accepted + 1))
  expect_request $((accepted + 1))
}

# run_goes_on SECONDS WHAT: the run keeps its connection open that long, and no other
# begins.
run_goes_on() {
  local accepted closed
  accepted=$(server_count accept) closed=$(server_count close)
  sleep "$1"  # the watcher looks several times meanwhile and must stop nothing
  (($(server_count accept) == accepted && $(server_count close) == closed)) ||
    fail "$2: $(cat "$work/server/log")"
}

# expect_stop: the run stops, closing its connection, and none starts again.
expect_stop() {
  wait_server close "$(server_count accept)"
  no_run_for $((2 * check_s + 1)) "a run started again on a local network"
}

begin_scenario namespace display tray
mkdir -p "$work/app"
printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n' >"$work/app/vesmo.ini"

case "$case_name" in
modem)
  start_in_namespace answer "add_link modem wm0 10"
  main=$(window_of "Vesmo 2.0")
  expect_run
  in_namespace_shell "ip route del default dev wm0; add_link lan lan0 10"
  expect_stop
  ;;

modem-first)
  start_in_namespace answer "add_link modem wm0 10; add_link lan lan0 20"
  main=$(window_of "Vesmo 2.0")
  expect_run
  run_goes_on $((3 * check_s + 2)) "the run over the modem ended beside a local network"
  in_namespace_shell "ip route del default dev lan0; ip route add default dev lan0 metric 5"
  expect_stop
  ;;

lan-first)
  start_in_namespace answer "add_link modem wm0 20; add_link lan lan0 10"
  main=$(window_of "Vesmo 2.0")
  no_run_for $((3 * check_s + 2)) "a run started while the local network carries the traffic"
  in_namespace ip route del default dev lan0
  expect_run
  in_namespace ip route add default dev lan0 metric 10
  expect_stop
  ;;

no-carrier)
  start_in_namespace answer "add_link modem-no-carrier wm0 10"
  main=$(window_of "Vesmo 2.0")
  no_run_for $((3 * check_s + 2)) "a run started on a modem link without carrier"
  # The watcher is awake: a modem link with carrier starts a run.
  in_namespace_shell "add_link modem wm1 20"
  expect_run
  ;;

peer-down)
  start_in_namespace answer "add_link modem-peer-down wm0 10"
  main=$(window_of "Vesmo 2.0")
  no_run_for $((3 * check_s + 2)) "a run started on a modem link without carrier"
  in_namespace ip link set wm0-peer up
  expect_run
  ;;

*) fail "unknown case $case_name" ;;
esac

# At most one request for each interval ("Low traffic", 3 minutes): one run, one request.
(($(server_count request) == 1)) || fail "more requests than one: $(cat "$work/server/log")"

# "Exit" ends the program with 0, the watcher option kept.
click_control "$main" Exit
expect_exit 0 "Exit"
grep -q $'^ConCheck=1\r$' "$work/app/vesmo.ini" || fail "the watcher option was not kept"
echo "watcher $case_name: ok"
