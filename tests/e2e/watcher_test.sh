#!/usr/bin/env bash
# The real program with the connection watcher stored on, inside a private network whose
# only default route goes through a link that reads as a modem (PPP): it starts a run by
# itself and its request reaches our server on 127.0.0.1; when the modem's route gives way
# to a local network's (another veth, an Ethernet link), the run stops. This kernel cannot
# make a PPP link, so a veth's "type" attribute is replaced by a file holding 512, in a
# sysfs of the namespace's own. Nothing can leave the namespace.
# Usage: watcher_test.sh PATH-TO-VESMO PATH-TO-TRAFFIC-SERVER
set -euo pipefail
vesmo=$(realpath "$1")
server=$(realpath "$2")
traffic_host=www.msn.com  # the host of the program's traffic address
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT

if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
  echo "SKIP: needs root for a private network namespace"
  exit 77
fi

start_display
start_tray
mkdir "$work/server" "$work/app"
cp "$vesmo" "$work/app/vesmo"
printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n' >"$work/app/vesmo.ini"
printf '127.0.0.1 %s\n' "$traffic_host" >"$work/hosts"
echo 512 >"$work/ppp-type"
cat >"$work/inside.sh" <<INSIDE
set -e
mount --make-rprivate /
ip link set lo up
ip link add wm0 type veth peer name wm1
ip link set wm0 up
ip link set wm1 up
ip route add default dev wm0
mount -t sysfs sysfs /sys
mount --bind "$work/ppp-type" /sys/class/net/wm0/type
mount --bind "$work/hosts" /etc/hosts
echo ready >"$work/namespace"
"$server" 80 "$work/server" &
server_pid=\$!
for _ in \$(seq 50); do [[ -s "$work/server/events" ]] && break; sleep 0.1; done
status=0
QT_QPA_PLATFORM=xcb "$work/app/vesmo" || status=\$?
kill \$server_pid
exit \$status
INSIDE
setsid unshare --net --mount bash "$work/inside.sh" >"$work/vesmo.log" 2>&1 &
program_pid=$!
main=$(window_of "Vesmo 2.0")
[[ -s "$work/namespace" ]] || fail "the namespace was not set up: $(cat "$work/vesmo.log")"

# The first check comes 4 s after start-up; nobody clicks anything.
for _ in $(seq 150); do [[ -s "$work/server/request-1" ]] && break; sleep 0.1; done
[[ -s "$work/server/request-1" ]] || fail "no run started by itself: $(cat "$work/vesmo.log")"
head -n 1 "$work/server/request-1" | cmp -s - <(printf 'GET / HTTP/1.1\r\n') ||
  fail "unexpected request: $(od -c "$work/server/request-1")"

# The modem goes and a local network comes: the next check stops the run, closing its
# connection, and none starts again while the local network stays.
nsenter --target "$program_pid" --net -- sh -c \
  'ip route del default dev wm0 && ip link add lan0 type veth peer name lan1 && ip link set lan0 up && ip link set lan1 up &&
   ip route add default dev lan0' || fail "the local network could not be made"
for _ in $(seq 60); do grep -q '^close 1$' "$work/server/events" && break; sleep 0.1; done
grep -q '^close 1$' "$work/server/events" || fail "a local network did not stop the run"
sleep 5  # beyond the next check
[[ $(grep -c '^accept' "$work/server/events") == 1 ]] ||
  fail "a run started again on a local network: $(cat "$work/server/events")"

# "Exit" at 16,312 ends the program with 0.
click "$main" 40 320
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "exit code $status"
grep -q $'^ConCheck=1\r$' "$work/app/vesmo.ini" || fail "the watcher option was not kept"
echo "watcher: ok"
