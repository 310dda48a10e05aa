#!/usr/bin/env bash
# The Windows build under Wine, on a private X server with a notification area, inside a
# private network where the traffic host is a server of ours on 127.0.0.1. Its processor
# time (all threads of vesmo.exe, and of the Wine server that carries its waits) is read
# from outside: first idle, then keeping a line busy at the 30 s interval.
# Usage: windows_program.sh VESMO.EXE TRAFFIC-SERVER [seconds]   (needs root and Wine)
set -euo pipefail
vesmo=$(realpath "$1")
server=$(realpath "$2")
seconds=${3:-60}
source "$(dirname "$0")/../tests/e2e/lib.sh"
start_work
find_wine
if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
  echo "  (skipped: a private network namespace needs root)"
  exit 0
fi

start_display
start_tray
prepare_wine
export VESMO_LAYOUT_DUMP=${VESMO_LAYOUT_DUMP:-$(dirname "$vesmo")/../tests/e2e/vesmo_layout_dump.exe}
read_controls
start_in_namespace answer
main=$(window_of "Vesmo 2.0")
vesmo_pid=$(cat "$work/vesmo.pid")
wineserver_pid=$(in_namespace pgrep -n -x wineserver || in_namespace pgrep -n wineserver64 || true)

# Processor time of a process and all its threads, in ms.
cpu_ms() {
  local fields
  read -ra fields < <(sed 's/.*) //' "/proc/$1/stat")
  echo $(((fields[11] + fields[12]) * 1000 / $(getconf CLK_TCK)))
}
both_ms() {
  local total
  total=$(cpu_ms "$vesmo_pid")
  [[ -n "$wineserver_pid" ]] && total="$total $(cpu_ms "$wineserver_pid")"
  echo "$total"
}
per_minute() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%8.1f", d * 60 / s }'; }
measure() {  # prints "program-ms wineserver-ms" over $seconds
  local before after
  read -ra before < <(both_ms)
  sleep "$seconds"
  read -ra after < <(both_ms)
  echo "$((after[0] - before[0])) $((${after[1]:-0} - ${before[1]:-0}))"
}

sleep 2  # past start-up and the first paint
read -r idle_program idle_server < <(measure)

keys "$main" Down Down Tab space  # "High traffic", Start
wait_server request 1 5
sleep 2
read -r run_program run_server < <(measure)
transfers=$(server_count request)

echo "processor time per minute, measured from outside over $seconds s (10 ms steps)"
echo "  vesmo.exe waiting for Start        $(per_minute "$idle_program") ms   (Wine server $(per_minute "$idle_server") ms)"
echo "  vesmo.exe running at 30 s          $(per_minute "$run_program") ms   (Wine server $(per_minute "$run_server") ms; $transfers transfers)"
click_control "$main" Stop
click_control "$main" Exit
wait_until 20 program_ended || true
