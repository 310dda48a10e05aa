#!/usr/bin/env bash
# The real program started where it cannot work. With no window system to reach it says
# so on its error output and ends with 0, as a start-up without a notification area does,
# rather than aborting. With too few file descriptors to make its windows with (where the
# toolkit runs out shifts with each one, and it crashes or hangs there) it says so and ends
# with 0 before trying; a low soft limit under a higher hard one is raised, and the program
# starts and ends on a termination signal as usual. An error output whose reader has gone
# does not end it either.
# Usage: start_failures_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

# what is missing | how much of it there is (descriptors: soft limit[:hard limit]; reader:
# the error output is a pipe whose reader has gone, as after "vesmo 2>&1 | head -1")
cases=(
  "display none"
  "display unreachable"
  "descriptors 11"
  "descriptors 12"
  "descriptors 13"
  "descriptors 40"
  "descriptors 12:4096"
  "descriptors 80"
  "reader gone"
)

# unused_display: a display number no X server answers on.
unused_display() {
  local number
  for number in $(seq 90 99); do
    [[ -e /tmp/.X11-unix/X$number ]] || { echo ":$number"; return; }
  done
  fail "no free display number"
}

run_case() {
  local missing=$1 amount=$2
  local what="$missing $amount"
  if [[ $missing == descriptors ]]; then
    begin_scenario display tray
    start_program "$work" prlimit --nofile="$amount" --
    local soft=${amount%%:*} hard=${amount#*:}
    if ((hard < 64)); then
      # Too few to reach the window system with: it says so and ends by itself.
      expect_exit 0 "$what"
      grep -q '^vesmo: .*file descriptors' "$work/vesmo.log" ||
        fail "$what: the program said nothing about descriptors: $(cat "$work/vesmo.log")"
    else
      wait_until "$patience" eval 'shown "Vesmo 2.0"' ||
        fail "$what (soft limit $soft): the program did not show its window: $(cat "$work/vesmo.log")"
      kill -s TERM "$program_pid"
      expect_exit 0 "$what"
    fi
  elif [[ $missing == reader ]]; then
    # What the toolkit says at start-up (no runtime folder) goes into a pipe whose reader
    # has ended: the write fails, and the program goes on.
    begin_scenario display tray
    start_program "$work" -u XDG_RUNTIME_DIR bash -c \
      'exec {out}> >(exit 0); while kill -0 $! 2>/dev/null; do sleep 0.05; done
       exec "$0" >&$out 2>&$out'
    wait_until "$patience" eval 'shown "Vesmo 2.0" || ! kill -0 "$program_pid" 2>/dev/null'
    kill -s TERM "$program_pid" 2>/dev/null || true
    expect_exit 0 "$what"
  else
    begin_scenario
    if [[ $amount == none ]]; then
      start_program "$work" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
    else
      start_program "$work" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$(unused_display)"
    fi
    expect_exit 0 "$what"
    # In its own words, beside what Qt says.
    grep -qi '^vesmo: .*display' "$work/vesmo.log" ||
      fail "$what: the program said nothing about the display: $(cat "$work/vesmo.log")"
  fi
  echo "$what: ok ($(head -c 300 "$work/vesmo.log" | tr '\n' ' '))"
}

run_cases run_case "${cases[@]}"
