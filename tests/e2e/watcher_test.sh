#!/usr/bin/env bash
# The real program with the connection watcher stored on, inside a private network whose
# default routes go through links of the test's making (see add_link in lib.sh): the link
# that carries the default route the kernel prefers (the lowest metric) tells the watcher
# what it is on. A modem link starts a run by itself, whose request reaches our server on
# 127.0.0.1; a local network stops it. With both links up, the one of the lower metric
# decides which way a run goes, among the routes of the one family the program's
# connection would use: IPv6 once the network has an IPv6 address that reaches the
# internet, else IPv4 (/etc/gai.conf is blanked in there, for the lookup's default order).
# A modem link without carrier is no link. Nobody clicks anything; the watcher looks every
# 4 s. Nothing can leave the namespace.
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
#   ipv6-modem       a local network's IPv4 route at 10 and a modem's IPv6 route at 1024,
#                    with an IPv6 address of the internet's: a run starts and goes on; the
#                    address goes (IPv4 first again): the run stops
#   ipv6-no-address  a modem's IPv4 route at 2000 and a local network's IPv6 route at 100,
#                    with no IPv6 address but link-local ones: a run starts and goes on; an
#                    IPv6 address of the internet's comes (IPv6 first): the run stops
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

# expect_run: a run starts by itself, its request comes in. Every case has one run at most
# (see the end), so this is the first request, however soon after what triggered it the
# run began.
expect_run() {
  wait_server request 1
  expect_request 1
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

# The address lookup's own order inside the namespace, whatever this machine's file says.
blank_gai_conf='[[ ! -e /etc/gai.conf ]] || mount --bind /dev/null /etc/gai.conf'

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

ipv6-modem)
  start_in_namespace answer "$blank_gai_conf; add_link lan lan0 10; add_link modem wm0
    ip -6 addr add 2001:db8:1::2/64 dev wm0 nodad; ip -6 route add default dev wm0 metric 1024"
  main=$(window_of "Vesmo 2.0")
  expect_run
  run_goes_on $((3 * check_s + 2)) "the run over the modem's IPv6 ended beside an IPv4 LAN"
  in_namespace ip -6 addr del 2001:db8:1::2/64 dev wm0
  expect_stop
  ;;

ipv6-no-address)
  start_in_namespace answer "$blank_gai_conf; add_link modem wm0 2000; add_link lan lan0
    ip -6 route add default dev lan0 metric 100"
  main=$(window_of "Vesmo 2.0")
  expect_run
  run_goes_on $((3 * check_s + 2)) "the run over IPv4's modem ended beside an IPv6 route alone"
  in_namespace ip -6 addr add 2001:db8:1::3/64 dev lan0 nodad
  expect_stop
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
