#!/usr/bin/env bash
# The real program asked to end from outside: by each termination signal (also while the
# About window is open), and by its X server going away. With advanced mode switched on
# just before, every way out saves the settings and ends with exit code 0. During the
# start-up wait for a notification area, before the window has read the settings, every
# way out ends with 0 and leaves the settings file as it was, byte for byte. Where the
# settings folder and file refuse the save, nobody is there to answer the error box: the
# program says so on its standard error and ends with 0 all the same.
# Usage: ending_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

# how the program is asked to end | what is open at that moment
cases=(
  "TERM main"
  "INT main"
  "HUP main"
  "TERM about"
  "display main"
  "TERM area-wait"
  "INT area-wait"
  "HUP area-wait"
  "display area-wait"
  "TERM refused"
  "HUP refused"
  "display refused"
)

# ask_to_end HOW: a signal to the program, or its X server killed.
ask_to_end() {
  if [[ $1 == display ]]; then
    kill "$xvfb_pid"
    wait "$xvfb_pid" || true
    xvfb_pid=""
  else
    kill -s "$1" "$program_pid"
  fi
}

run_case() {
  local how=$1 open=$2
  if [[ $open == area-wait ]]; then
    begin_scenario display
    # Every option on, and no notification area yet.
    printf '[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=1\r\n' >"$work/vesmo.ini"
    cp "$work/vesmo.ini" "$work/stored.ini"
    start_program "$work"
    wait_until "$patience" catches_signal "$program_pid" TERM ||
      fail "$how ($open): the program did not start: $(cat "$work/vesmo.log")"
    sleep 3  # into the wait, which shows nothing and touches no file
    shown "Vesmo 2.0" && fail "$how ($open): a window was shown while waiting"
    cmp -s "$work/vesmo.ini" "$work/stored.ini" || fail "$how ($open): the settings changed while waiting"
    ask_to_end "$how"
    expect_exit 0 "$how ($open)"
    cmp -s "$work/vesmo.ini" "$work/stored.ini" ||
      fail "$how ($open): the settings were rewritten: $(od -c "$work/vesmo.ini")"
    echo "$how ($open): ok"
    return
  fi

  begin_scenario display tray
  if [[ $open == refused ]]; then
    # Without root's override of permission bits, as any user is: the folder and the
    # file, which holds every key already (so that start-up writes nothing), are made
    # read-only once the program has started.
    mkdir "$work/app"
    printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n' >"$work/app/vesmo.ini"
    cp "$work/app/vesmo.ini" "$work/stored.ini"
    start_program "$work/app" "$(dirname "$0")/../support/without_file_override.sh"
    wait_for_size "$(window_of "Vesmo 2.0")" 361x340
    chmod a-w "$work/app" "$work/app/vesmo.ini"
    ask_to_end "$how"
    expect_exit 0 "$how ($open)"
    grep -qxF "vesmo: nach $work/app/vesmo.ini kann nicht geschrieben werden." "$work/vesmo.log" ||
      fail "$how ($open): the error is not on standard error: $(cat "$work/vesmo.log")"
    cmp -s "$work/app/vesmo.ini" "$work/stored.ini" || fail "$how ($open): the settings changed"
    echo "$how ($open): ok"
    return
  fi
  start_program "$work"
  local main
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  # "Enable advanced mode": changed, but not saved by itself.
  click_control "$main" "Enable advanced mode"
  wait_for_size "$main" 361x450
  grep -q $'^AdvMode=0\r$' "$work/vesmo.ini" || fail "advanced mode saved too early"
  if [[ $open == about ]]; then
    click_control "$main" About
    window_of "Vesmo 2.0 About" >/dev/null
  fi
  ask_to_end "$how"
  expect_exit 0 "$how ($open)"
  grep -q $'^AdvMode=1\r$' "$work/vesmo.ini" ||
    fail "$how ($open): advanced mode was not saved: $(od -c "$work/vesmo.ini")"
  echo "$how ($open): ok"
}

run_cases run_case "${cases[@]}"
