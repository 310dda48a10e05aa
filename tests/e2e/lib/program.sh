# The program started on the X display and ended, its windows, what they show, the keys
# typed into them, and its settings file.

# start_program DIR [ENV-ARGUMENT...]: copies the program into DIR and starts it there, on
# the X display; sets program_pid. ENV-ARGUMENTs go to env(1) before the program: variables
# to set or to unset (-u NAME), and last, if need be, a command that runs the program. The
# array program_arguments, when set, is the program's command line.
start_program() {
  local dir=$1
  shift
  cp "$vesmo" "$dir/vesmo"
  # In a private network of its own (as root, or in a user namespace of its own
  # otherwise), so that a test pressing Start reaches nothing; expect_isolated says
  # whether that could be made.
  local isolate=()
  if ((EUID == 0)) && unshare --net true 2>/dev/null; then
    isolate=(unshare --net)
  elif unshare --user --map-current-user --net true 2>/dev/null; then
    isolate=(unshare --user --map-current-user --net)
  fi
  program_isolated=${isolate[*]:+yes}
  # A background job of a script starts with SIGINT ignored, and a test runner leaves
  # descriptors of its own open; the program keeps what it inherits, so give it what a
  # program started from a desktop has: the default signal actions and three descriptors.
  (
    close_inherited_descriptors
    QT_QPA_PLATFORM=xcb exec setsid "${isolate[@]}" env --default-signal=HUP,INT,TERM "$@" \
      "$dir/vesmo" ${program_arguments[@]+"${program_arguments[@]}"} >"$work/vesmo.log" 2>&1
  ) &
  program_pid=$!
}

# expect_isolated: skips the test (77) when start_program could not put the program in a
# private network; call it before pressing Start.
expect_isolated() {
  if [[ -z ${program_isolated:-} ]]; then
    echo "SKIP: the program could not be put in a private network, so Start is not pressed"
    exit 77
  fi
}

# close_inherited_descriptors: closes every descriptor of the shell but the standard three.
close_inherited_descriptors() {
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    ((fd > 2)) && eval "exec $fd>&-"
  done
  return 0
}

# program_ended: whether the program's process is gone; sets exit_status when it is.
program_ended() {
  kill -0 "$program_pid" 2>/dev/null && return 1
  exit_status=0
  wait "$program_pid" || exit_status=$?
  program_pid=""
}

# expect_exit CODE WHAT: the program ends within the deadline with CODE.
expect_exit() {
  wait_until "$patience" program_ended || fail "$2: the program did not end"
  [[ $exit_status -eq $1 ]] || fail "$2: exit code $exit_status: $(cat "$work/vesmo.log")"
}

# end_program: the clean-up's end of a program still running. It runs in a process group of
# its own, so whatever it started goes too; it saves on its way out, so it may finish
# before its folder goes. One that does not end is killed.
end_program() {
  [[ -n "${program_pid:-}" ]] || return 0
  kill -- "-$program_pid" 2>/dev/null || true
  wait_until 30 eval '! kill -0 -- "-$program_pid" 2>/dev/null' ||
    kill -KILL -- "-$program_pid" 2>/dev/null || true
}
cleanup_steps+=(end_program)

# catches_signal PID SIGNAL: whether the process has a handler of its own for the signal
# (SIGTERM, SIGHUP, ...), that is, from when on a signal asks it to end rather than kills it.
catches_signal() {
  local mask bit
  mask=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] || return 1
  bit=$(kill -l "$2")
  (((16#$mask >> (bit - 1)) & 1))
}

# program_ticks: the processor time the program has used, in clock ticks.
program_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

# program_wakeups: how many times the program's threads have gone to sleep so far (their
# voluntary context switches), each one a wake-up to come. A busy machine delays a
# wake-up but does not add one.
program_wakeups() {
  cat /proc/"$program_pid"/task/*/status 2>/dev/null |
    awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { print n + 0 }'
}

# memory_kb PID FIELD: VmRSS or VmHWM of a process, in kB.
memory_kb() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# --- Windows and what they show ---

# window_of NAME: waits for the window captioned NAME and prints its id.
window_of() {
  local caption=$1 id=""
  wait_until "$patience" eval \
    'id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1); [[ -n $id ]]' ||
    fail "no window captioned '$caption'"
  echo "$id"
}

# shown NAME: whether a window captioned NAME is on screen.
shown() { [[ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]]; }

# made_but_hidden NAME: whether a window captioned NAME was made but is not on screen.
made_but_hidden() {
  [[ -n "$(xdotool search --name "^$1\$" 2>/dev/null)" ]] && ! shown "$1"
}

# size_of ID: prints "WIDTHxHEIGHT" of the window's client area.
size_of() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# wait_for_size ID SIZE
wait_for_size() {
  local id=$1 size=$2
  wait_until "$patience" eval '[[ "$(size_of "$id")" == "$size" ]]' ||
    fail "window $id is $(size_of "$id"), expected $size"
}

# pixel_of ID X Y: the colour at a point of the window as "r,g,b".
pixel_of() {
  import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | awk 'NR==2 {print $2}' |
    tr -d '()' | cut -d, -f1-3
}

# expect_pixel ID X Y COLOUR MESSAGE: waits until the point shows the colour ("r,g,b").
expect_pixel() {
  local id=$1 x=$2 y=$3 colour=$4
  wait_until "$patience" eval '[[ "$(pixel_of "$id" "$x" "$y")" == "$colour" ]]' || fail "$5"
}

# picture_counts NAME: how many pixels of a tray picture in $resources are pure red and
# pure black.
picture_counts() {
  awk -v FS='' '/^ *"[.kr]+",?$/ { for (i = 1; i <= NF; i++) { if ($i == "r") r++; if ($i == "k") k++ } }
    END { print r + 0, k + 0 }' "$resources/$1.xpm"
}

# keys ID KEY...: types the keys into the window, one after the other. The window takes
# them in order, each before the next.
keys() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 100 "$@"
}

# wm_close ID: asks the window manager to close the window, as its close button and Alt+F4
# do: it sends the window a close request. (A key pressed through XTEST now and then
# reaches the window instead of the window manager's grab, so the keys are not used.)
wm_close() { wmctrl -i -c "$1"; }

# in_client_list ID: whether the window manager lists the window (it has a taskbar button).
in_client_list() {
  xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$1")\b"
}

# --- The settings file ---

# watch_settings DIR: records every new DIR/vesmo.ini put in place by a rename (how a
# save ends in a folder it may write to) in $work/settings-events, from when the watch is
# in place on. The kernel merges an event into an identical one not yet read, so two
# renames onto vesmo.ini in a row would count once whenever the watch is slow to read;
# the temporary's own leaving (moved_from) lies between them and keeps them apart.
watch_settings() {
  inotifywait -m -e moved_from -e moved_to --format '%e %f' "$1" >"$work/settings-events" \
    2>"$work/settings-watch.log" &
  watcher_pid=$!
  end_at_exit "$watcher_pid"
  wait_until "$patience" grep -qs '^Watches established' "$work/settings-watch.log" ||
    fail "the settings watch did not start: $(cat "$work/settings-watch.log")"
}

# settings_writes: how many writes of the settings file were seen.
settings_writes() {
  local count
  count=$(grep -c '^MOVED_TO vesmo.ini$' "$work/settings-events") || true
  echo "${count:-0}"
}

# expect_settings_writes COUNT WHAT: the watch sees COUNT writes, and no more come.
expect_settings_writes() {
  local count=$1
  wait_until "$patience" eval '(($(settings_writes) >= count))' || true
  sleep 1  # a quiet moment: no further write comes
  (($(settings_writes) == count)) ||
    fail "$2: $(settings_writes) writes, expected $count: $(cat "$work/settings-events")"
}
