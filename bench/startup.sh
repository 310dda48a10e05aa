#!/usr/bin/env bash
# Start-up of the real program beside a bare Qt window, under one private X server with a
# notification area and a session bus: each is started (the program from a fresh folder,
# so without a settings file), left until its window has shown and settled, then ended
# with SIGTERM. ROUNDS rounds, the program and the bare window in turn, then the bare
# window showing one line of text in the program's face (what drawing any text costs);
# medians, and the program's ratio to the bare window. All run in a private network
# (nothing is fetched at start-up, and nothing could leave if it were).
#
# For each start: processor time up to the settled window (every thread, from the kernel's
# exact accounting) and over its whole life, ending included; peak resident memory; at the
# settled window, resident memory split into what maps files (shared objects, fonts) and
# what does not, and the shared objects mapped. One more start of each reports the dynamic
# loader's own statistics (LD_DEBUG=statistics).
# Usage: startup.sh BUILD-DIR [rounds]   (needs root for the private network)
set -euo pipefail
build=$(realpath "$1")
rounds=${2:-7}
here=$(dirname "$0")
source "$here/x_display.sh"

if ((EUID != 0)) || ! unshare --net true 2>/dev/null; then
  echo "  (skipped: a private network namespace needs root)"
  exit 0
fi
start_x_display

# On-processor time of every live thread of PID, in ms (nanoseconds in schedstat).
cpu_ms_now() {
  cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.1f", ns / 1e6 }'
}
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
rollup_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/smaps_rollup"; }

# measure NAME WINDOW-CAPTION COMMAND...: one start; appends a line of figures to NAME.
measure() {
  local name=$1 caption=$2
  shift 2
  unshare --net "$build/bench/bench_spawn_rusage" 1 "$@" >"$work/rusage" 2>/dev/null &
  local runner=$!
  local pid
  pid=$(xdotool getwindowpid "$(window_of "$caption")")
  # Settled: no processor time spent over a quarter of a second (at most 5 s).
  local before after
  after=$(cpu_ms_now "$pid")
  for _ in $(seq 20); do
    before=$after
    sleep 0.25
    after=$(cpu_ms_now "$pid")
    [[ "$before" == "$after" ]] && break
  done
  local anon_kb files_kb libraries hwm_kb
  anon_kb=$(rollup_kb "$pid" Anonymous)
  files_kb=$(($(rollup_kb "$pid" Rss) - anon_kb))
  libraries=$(awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u | wc -l)
  hwm_kb=$(status_kb "$pid" VmHWM)
  kill -TERM "$pid"
  wait "$runner" || fail "$name did not end well"
  local whole_us peak_kb
  read -r whole_us peak_kb <"$work/rusage"
  echo "$after $whole_us $hwm_kb $peak_kb $files_kb $anon_kb $libraries" >>"$work/$name"
}

fresh_program() {
  rm -rf "$work/app"
  mkdir "$work/app"
  cp "$build/app/vesmo" "$work/app/vesmo"  # its settings file lands beside it
}
program=("$work/app/vesmo")
bare=("$build/bench/bench_bare_window")
text=("$build/bench/bench_bare_window" --text)

for ((i = 0; i < rounds; i++)); do
  fresh_program
  measure program 'Vesmo 2\.0' "${program[@]}"
  measure bare 'bare window' "${bare[@]}"
  measure text 'bare window with text' "${text[@]}"
done

# median NAME COLUMN SCALE
median() {
  awk -v c="$2" -v s="$3" '{ print $c / s }' "$work/$1" | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
row() {  # row LABEL COLUMN SCALE FORMAT
  awk -v l="$1" -v p="$(median program "$2" "$3")" -v b="$(median bare "$2" "$3")" \
    -v t="$(median text "$2" "$3")" -v f="$4" \
    'BEGIN { printf "  %-42s " f "  " f "  %5.2fx  " f "\n", l, p, b, (b > 0 ? p / b : 0), t }'
}
echo "start-up, median of $rounds rounds               program  bare window  ratio  with text"
row "processor time to the settled window (ms)" 1 1 "%9.1f"
row "processor time, whole life to SIGTERM (ms)" 2 1000 "%9.1f"
row "peak resident memory, whole life (MB)" 4 1024 "%9.1f"
row "peak resident memory at the window (MB)" 3 1024 "%9.1f"
row "  resident at the window: files mapped (MB)" 5 1024 "%9.1f"
row "  resident at the window: anonymous (MB)" 6 1024 "%9.1f"
row "shared objects mapped" 7 1 "%9.0f"
echo "  every round (processor time to the window ms, peak MB):"
echo "      program        bare window     bare window with text"
paste -d ' ' "$work/program" "$work/bare" "$work/text" |
  awk '{ printf "    %7.1f %6.1f   %7.1f %6.1f   %7.1f %6.1f\n",
         $1, $4 / 1024, $8, $11 / 1024, $15, $18 / 1024 }'

# The dynamic loader's statistics: one more start of each, not counted above.
measure_loader() {
  local name=$1 caption=$2
  shift 2
  rm -f "$work/ld."*
  unshare --net "$build/bench/bench_spawn_rusage" 1 \
    env LD_DEBUG=statistics LD_DEBUG_OUTPUT="$work/ld" "$@" >/dev/null 2>&1 &
  local runner=$!
  kill -TERM "$(xdotool getwindowpid "$(window_of "$caption")")"
  wait "$runner" || fail "$name did not end well"
  awk -v n="$name" '
    /final/ { next }
    /total startup time in dynamic loader/ { cycles = $(NF - 1) }
    /time needed for relocation/ { reloc = $(NF - 2) " " $NF }
    /number of relocations:/ { r = $NF }
    /number of relocations from cache/ { c = $NF }
    /number of relative relocations/ { rel = $NF }
    END {
      printf "  %-12s %10s cycles, relocating %s; %s symbol relocations (%s from cache), %s relative\n",
        n, cycles, reloc, r, c, rel
    }' "$work/ld."*
}
echo "dynamic loader at start, one more start each:"
fresh_program
measure_loader program 'Vesmo 2\.0' "${program[@]}"
measure_loader "bare window" 'bare window' "${bare[@]}"
