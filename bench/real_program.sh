#!/usr/bin/env bash
# The real program under a private X server, keeping a line busy at the 30 s interval inside
# a private network where the traffic host is looked up through the hosts file and answered
# by a page server on 127.0.0.1:80. Its processor time (all threads, from schedstat) is
# read from outside once a second over the same stretch as that of a bare Qt window doing
# nothing, with the wake-ups of each: split into the seconds that hold a transfer and the
# seconds between transfers.
# Usage: real_program.sh BUILD-DIR [seconds]   (needs root for the private network)
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-120}
source "$(dirname "$0")/x_display.sh"

if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
  echo "  (skipped: a private network namespace needs root)"
  exit 0
fi

start_x_display
export VESMO_LAYOUT_DUMP=${VESMO_LAYOUT_DUMP:-$build/tests/e2e/vesmo_layout_dump}
read_controls

mkdir "$work/server" "$work/app"
cp "$build/app/vesmo" "$work/app/vesmo"  # its settings file lands beside it
"$(dirname "$0")/private_network.sh" "$build" "$work/server" "$work/app/vesmo" \
  >"$work/vesmo.log" 2>&1 &
end_at_exit $!
"$build/bench/bench_bare_window" >/dev/null 2>&1 &
bare_pid=$!
end_at_exit "$bare_pid"

main=$(window_of "Vesmo 2.0")
vesmo_pid=$(xdotool getwindowpid "$main")
end_at_exit "$vesmo_pid"

# Processor time of a process, every live thread, in ns (the kernel's exact accounting),
# and how often its threads have gone to sleep (each such sleep ends in a wake-up).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns }'; }
sleeps() {
  cat /proc/"$1"/task/*/status | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { print n }'
}

# "High traffic", then "Start".
click_control "$main" "High traffic"
click_control "$main" Start
sleep 5  # past the first transfer and the repaint of the controls
requests_before=$(ls "$work/server" | grep -c '^request-' || true)
((requests_before >= 1)) || fail "Start made no request"

# Once a second: the time (ms), and both processes' processor time and sleeps so far.
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
  echo "$(date +%s%3N) $(cpu_ns "$vesmo_pid") $(sleeps "$vesmo_pid")" \
    "$(cpu_ns "$bare_pid") $(sleeps "$bare_pid")" >>"$work/samples"
  sleep 1
done
requests_after=$(ls "$work/server" | grep -c '^request-' || true)
transfers=$((requests_after - requests_before))

# A second in which the page server saw a connection open or close (give or take 0.2 s)
# holds a transfer; every other second is the wait between transfers.
echo "processor time per minute, measured from outside over $seconds s (all threads, exact)"
awk -v transfers="$transfers" '
  FNR == NR { if ($2 == "accept" || $2 == "close") events[++n] = $1; next }
  {
    if (FNR > 1) {
      busy = 0
      for (i = 1; i <= n; i++) if (events[i] > t - 200 && events[i] < $1 + 200) busy = 1
      cpu = ($2 - cpu0) / 1e6; wakes = $3 - sleeps0
      if (busy) { busy_cpu += cpu; busy_wakes += wakes } else { idle_cpu += cpu; idle_wakes += wakes }
      bare_cpu += ($4 - bare0) / 1e6; bare_wakes += $5 - bare_sleeps0
      if (FNR == 2) first = t
      last = $1
    }
    t = $1; cpu0 = $2; sleeps0 = $3; bare0 = $4; bare_sleeps0 = $5
  }
  END {
    minutes = (last - first) / 60000
    printf "  the program, running at 30 s       %8.2f ms  %6.1f wake-ups   (%d transfers, name from the hosts file)\n",
      (busy_cpu + idle_cpu) / minutes, (busy_wakes + idle_wakes) / minutes, transfers
    printf "    in the seconds of a transfer     %8.2f ms  %6.1f wake-ups   (%.2f ms and %.1f wake-ups a transfer)\n",
      busy_cpu / minutes, busy_wakes / minutes, busy_cpu / transfers, busy_wakes / transfers
    printf "    in the seconds between them      %8.2f ms  %6.1f wake-ups\n", idle_cpu / minutes, idle_wakes / minutes
    printf "  a bare Qt window doing nothing     %8.2f ms  %6.1f wake-ups\n", bare_cpu / minutes, bare_wakes / minutes
  }' "$work/server/log" "$work/samples"
