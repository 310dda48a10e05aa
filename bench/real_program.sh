#!/usr/bin/env bash
# The real program under a private X server, keeping a line busy at the 30 s interval inside
# a private network where the traffic host is looked up through the hosts file and answered
# by a page server on 127.0.0.1:80. Its processor time (all threads, from /proc/PID/stat) is
# read from outside over the same stretch as that of a bare Qt window doing nothing.
# Usage: real_program.sh BUILD-DIR [seconds]   (needs root for the private network)
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-120}
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "real_program: $*" >&2; exit 1; }

if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
  echo "  (skipped: a private network namespace needs root)"
  exit 0
fi

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb
# The program waits for a notification area before it shows its window.
trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel \
  --height 24 --transparent false >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdotool search --class '^trayer$' >/dev/null 2>&1 && break
  sleep 0.1
done

mkdir "$work/server" "$work/app"
cp "$build/app/vesmo" "$work/app/vesmo"  # its settings file lands beside it
"$(dirname "$0")/private_network.sh" "$build" "$work/server" "$work/app/vesmo" \
  >"$work/vesmo.log" 2>&1 &
pids+=($!)
"$build/bench/bench_bare_window" >/dev/null 2>&1 &
bare_pid=$!
pids+=("$bare_pid")

main=""
for _ in $(seq 100); do
  main=$(xdotool search --onlyvisible --name '^Vesmo 2\.0$' 2>/dev/null | head -n 1) || true
  [[ -n "$main" ]] && break
  sleep 0.1
done
[[ -n "$main" ]] || fail "the program's window did not appear"
vesmo_pid=$(xdotool getwindowpid "$main")
pids+=("$vesmo_pid")

# Processor time of a process and all its threads, in ms (clock ticks of 10 ms).
cpu_ms() {
  local fields
  read -ra fields < <(sed 's/.*) //' "/proc/$1/stat")
  echo $(((fields[11] + fields[12]) * 1000 / $(getconf CLK_TCK)))
}

# "High traffic" (RadioButton4 at 24,176), then "Start" (Button1 on Panel2 at 88+11,240+12).
xdotool mousemove --window "$main" 30 182 click 1
xdotool mousemove --window "$main" 130 264 click 1
sleep 5  # past the first transfer and the repaint of the controls
requests_before=$(ls "$work/server" | grep -c '^request-' || true)
vesmo_before=$(cpu_ms "$vesmo_pid")
bare_before=$(cpu_ms "$bare_pid")
sleep "$seconds"
vesmo_after=$(cpu_ms "$vesmo_pid")
bare_after=$(cpu_ms "$bare_pid")
requests_after=$(ls "$work/server" | grep -c '^request-' || true)
transfers=$((requests_after - requests_before))
((requests_before >= 1)) || fail "Start made no request"

per_minute() { awk -v d="$1" -v s="$seconds" 'BEGIN { printf "%8.1f", d * 60 / s }'; }
echo "processor time per minute, measured from outside over $seconds s (all threads, 10 ms steps)"
echo "  the program, running at 30 s       $(per_minute $((vesmo_after - vesmo_before))) ms   ($transfers transfers, name from the hosts file)"
echo "  a bare Qt window doing nothing     $(per_minute $((bare_after - bare_before))) ms"
