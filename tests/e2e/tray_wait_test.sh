#!/usr/bin/env bash
# The program's wait for a notification area, and a session bus whose notification-area
# watcher misbehaves (played by sni_host on a private session bus).
# Usage: tray_wait_test.sh PATH-TO-VESMO PATH-TO-SNI-HOST CASE
#   asleep-x        on X with no tray and a quiet bus, the program sleeps while it waits;
#                   a tray that comes then gets the icon and the window shows
#   asleep-wayland  the same as a Wayland client of a headless Weston, where no X tray can
#                   come; a D-Bus host that comes gets the icon
#   frozen          a watcher that owns its name but never answers, and an X tray: the
#                   window shows within seconds, the icon in the X tray
#   frozen-no-area  the same watcher and no X tray: the error box after the 20 s wait
#   flood           a watcher that says a host registered 200 times a second: the icon
#                   registers with it, and the signals cost the program little processor
#   flood-waiting   the same watcher with no host yet, and no X tray: the signals cost
#                   the program little processor while it waits, and a tray that comes
#                   then still gets the icon
#   flap            the watcher's name taken and given up 100 times a second, and an X
#                   tray: the window shows, and the changes cost little processor
#   flap-waiting    the same as flood-waiting with the watcher's name changing hands
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo host -- "$@"
case_name=$3

# start_host MODE [hostless]: sni_host in that mode (watch, frozen, flood, flap), once it
# has begun.
start_host() {
  "$host" "$1" "$work/host.log" "${@:2}" >>"$work/host-errors.log" 2>&1 &
  end_at_exit $!
  wait_until "$patience" grep -qs . "$work/host.log" ||
    fail "sni_host $1 did not start: $(cat "$work/host-errors.log")"
}

# start_vesmo wayland|x: the program, on Wayland with its messages to the compositor in
# its log, or on X.
start_vesmo() {
  if [[ $1 == wayland ]]; then
    start_program "$work" -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1
  else
    start_program "$work"
  fi
  started=$SECONDS
}

# The program has asked the bus about the watcher, so it is in its wait.
wait_for_looking() {
  wait_until "$patience" grep -q 'org.kde.StatusNotifierWatcher' "$work/monitor.log" ||
    fail "the program did not look for a notification area: $(tail -n 20 "$work/vesmo.log")"
}

# expect_asleep: the program waits without waking. Of three windows of 3 s, the quietest
# (the first may still hold the end of the start-up) has at most 2 wake-ups of all its
# threads and 1 tick of processor time; waking on a timer gives several a second.
expect_asleep() {
  local window wakeups ticks woke used
  for window in 1 2 3; do
    wakeups=$(program_wakeups)
    ticks=$(program_ticks)
    sleep 3 # the program is left alone meanwhile
    woke=$(($(program_wakeups) - wakeups))
    used=$(($(program_ticks) - ticks))
    echo "waiting, 3 s: $woke wake-ups, $used ticks"
    ((woke <= 2 && used <= 1)) && return 0
  done
  fail "the program does not sleep while it waits: $woke wake-ups and $used ticks in 3 s"
}

# host_count: the count sni_host last wrote of the signals or changes it made.
host_count() { grep -E '^[0-9]+$' "$work/host.log" | tail -n 1 || echo 0; }

# expect_cheap WHAT [waiting]: while sni_host makes 1000 more of its signals or changes,
# the program uses at most 20 ticks of processor time (200 ms), a fifth of a millisecond
# for each. The same work counts more ticks on a busy machine (cold caches, moves between
# processors): the waiting program took 6 or 7 for 1000 beside builds, 9 beside other
# scenarios. A program still waiting for a notification area gives up 20 s after it
# began; a tray that is to come in time must not wait for the count, which a busy machine
# makes slowly: then what was made by 10 s after the start counts, at least 200, at the
# same cost for each.
expect_cheap() {
  local what=$1 from ticks made used
  wait_until "$patience" eval '(($(host_count) >= 100))' || fail "sni_host makes no $what"
  from=$(host_count)
  ticks=$(program_ticks)
  if [[ ${2:-} == waiting ]]; then
    wait_until $((started + 10 - SECONDS)) eval '(($(host_count) >= from + 1000))' || true
  else
    wait_until "$patience" eval '(($(host_count) >= from + 1000))' || fail "sni_host stopped its $what"
  fi
  used=$(($(program_ticks) - ticks))
  made=$(($(host_count) - from))
  echo "$made $what: $used ticks"
  ((made >= 200)) || fail "sni_host made only $made $what while the program waited"
  ((used * 1000 <= 20 * made)) || fail "$made $what cost the program $used ticks of processor time"
}

# expect_main_window: the main window is on the X display, and no error box.
expect_main_window() {
  local main
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  [[ "$(xdotool search --onlyvisible --name '^Vesmo 2.0$' | wc -l)" == 1 ]] ||
    fail "more than the main window is captioned Vesmo 2.0 (an error box?)"
}

case "$case_name" in
asleep-x)
  start_session x
  start_vesmo x
  wait_for_looking
  expect_asleep
  shown "Vesmo 2.0" && fail "a window was shown while waiting"
  start_tray
  wait_until "$patience" icon_docked || fail "the icon did not come to the late tray"
  expect_main_window
  ;;

asleep-wayland)
  start_session wayland
  start_vesmo wayland
  wait_for_looking
  expect_asleep
  grep -q 'set_title' "$work/vesmo.log" && fail "a window was shown while waiting"
  start_host watch
  wait_until "$patience" grep -qs '^item ' "$work/host.log" ||
    fail "the icon did not register: $(tail -n 20 "$work/vesmo.log")"
  wait_until "$patience" grep -qs 'set_title("Vesmo 2.0")' "$work/vesmo.log" ||
    fail "no window on Wayland: $(tail -n 20 "$work/vesmo.log")"
  ;;

frozen)
  start_session x
  start_tray
  start_host frozen
  start_vesmo x
  expect_main_window
  waited=$((SECONDS - started))
  echo "the window showed $waited s after the start"
  # The bus's own timeout is 25 s; a start that waited for it is not a busy machine's.
  ((waited <= 15)) || fail "the window showed only after $waited s"
  wait_until "$patience" icon_docked || fail "the icon is not in the X tray"
  ;;

frozen-no-area)
  start_session x
  start_host frozen
  start_vesmo x
  box=$(window_of "Vesmo 2.0")
  waited=$((SECONDS - started))
  ((waited >= 19)) || fail "the error came after $waited s, before the 20 s wait"
  [[ "$(size_of "$box")" != 361x340 ]] || fail "the main window was shown instead of the box"
  ;;

flood)
  start_session x
  start_tray
  start_host flood
  start_vesmo x
  wait_until "$patience" grep -qs '^item ' "$work/host.log" ||
    fail "the icon did not register: $(tail -n 20 "$work/vesmo.log")"
  expect_main_window
  expect_cheap signals
  ;;

flood-waiting | flap-waiting)
  start_session x
  if [[ $case_name == flood-* ]]; then start_host flood hostless; else start_host flap; fi
  start_vesmo x
  wait_for_looking
  if [[ $case_name == flood-* ]]; then expect_cheap signals waiting; else expect_cheap changes waiting; fi
  shown "Vesmo 2.0" && fail "a window was shown while waiting"
  start_tray
  wait_until "$patience" icon_docked || fail "the icon did not come to the late tray"
  expect_main_window
  ;;

flap)
  start_session x
  start_tray
  start_host flap
  start_vesmo x
  expect_main_window
  wait_until "$patience" icon_docked || fail "the icon is not in the X tray"
  expect_cheap changes
  ;;

*) fail "unknown case $case_name" ;;
esac
echo "tray wait $case_name: ok"
