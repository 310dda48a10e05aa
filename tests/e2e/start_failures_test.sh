#!/usr/bin/env bash
# The real program started where it cannot work. With no window system to reach it says
# so on its error output and ends with 0, as a start-up without a notification area does,
# rather than aborting. With only a dozen file descriptors, too few to make its windows
# with (where it runs out shifts with each one), a termination signal still ends it, with 0,
# whatever it managed to show.
# Usage: start_failures_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

# what is missing | how much of it there is
cases=(
  "display none"
  "display unreachable"
  "descriptors 11"
  "descriptors 12"
  "descriptors 13"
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
    wait_until "$patience" eval 'catches_signal "$program_pid" TERM || ! kill -0 "$program_pid" 2>/dev/null' ||
      fail "$what: the program neither started nor ended"
    # Whatever it shows (or when it ends by itself), a signal still ends it.
    wait_until "$patience" eval 'shown "Vesmo 2.0" || ! kill -0 "$program_pid" 2>/dev/null' ||
      fail "$what: the program showed nothing and did not end"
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
