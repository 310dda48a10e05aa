# Shared steps of the end-to-end tests: a private X display, the program started from a
# private directory (its settings file lands beside it), and small checks.

fail() { echo "FAIL: $*" >&2; exit 1; }

# start_display: an Xvfb server on a free display number; sets DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display" ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# start_tray: a notification area (trayer, an X system tray) along the screen's bottom
# edge, right-aligned; sets tray_pid. The program does not start without one.
start_tray() {
  trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel \
    --height 24 --transparent false --tint 0xffffff >"$work/trayer.log" 2>&1 &
  tray_pid=$!
  for _ in $(seq 300); do
    [[ -n "$(tray_window)" ]] && return 0
    sleep 0.1
  done
  fail "trayer did not start"
}

# tray_window: the id of the notification area's own window, if there is one.
tray_window() {
  xdotool search --class '^trayer$' 2>/dev/null | head -n 1 || true
}

# start_program DIR: copies the program into DIR and starts it there; sets program_pid.
start_program() {
  local dir=$1
  cp "$vesmo" "$dir/vesmo"
  # No test presses Start, but should one ever do, nothing leaves a private network.
  local isolate=()
  if ((EUID == 0)) && unshare --net true 2>/dev/null; then isolate=(unshare --net); fi
  # A background job of a script starts with SIGINT ignored; the program keeps what it
  # inherits, so give it the defaults a program started from a desktop has.
  QT_QPA_PLATFORM=xcb setsid "${isolate[@]}" env --default-signal=HUP,INT,TERM "$dir/vesmo" \
    >"$work/vesmo.log" 2>&1 &
  program_pid=$!
}

# window_of NAME: waits for the window captioned NAME and prints its id.
window_of() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window captioned '$1'"
}

# size_of ID: prints "WIDTHxHEIGHT" of the window's client area.
size_of() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# wait_for_size ID SIZE
wait_for_size() {
  for _ in $(seq 50); do
    [[ "$(size_of "$1")" == "$2" ]] && return 0
    sleep 0.1
  done
  fail "window $1 is $(size_of "$1"), expected $2"
}

# pixel_of ID X Y: the colour at a point of the window as "r,g,b".
pixel_of() {
  import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | awk 'NR==2 {print $2}' |
    tr -d '()' | cut -d, -f1-3
}

# checked_radio ID: which of the main window's four radio buttons shows its dot (1 to 4,
# 0 for none). The buttons sit at 24,128 one under the other, 16 pixels apart; the dot
# is at 7,8 in each, dark on a white circle.
checked_radio() {
  local checked=0
  for i in 1 2 3 4; do
    local red
    red=$(pixel_of "$1" 31 $((128 + 16 * (i - 1) + 8)) | cut -d, -f1)
    if ((red < 128)); then ((checked == 0)) || { echo "several"; return; }; checked=$i; fi
  done
  echo "$checked"
}

# keys ID KEY...: types the keys into the window, one after the other.
keys() {
  xdotool windowfocus --sync "$1"
  shift
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.2
  done
}

# click ID X Y: a left click at a point of the window.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Ends what a test started (KEEP_WORK=1 keeps the files for a look after a failure); the
# program runs in a process group of its own, so whatever
# it started goes too.
cleanup() {
  [[ -n "${program_pid:-}" ]] && kill -- "-$program_pid" 2>/dev/null || true
  [[ -n "${tray_pid:-}" ]] && kill "$tray_pid" 2>/dev/null || true
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work"
}

# start_wm: a window manager that minimizes windows and keeps the taskbar's client list.
start_wm() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "the window manager did not start"
}

# in_client_list ID: whether the window manager lists the window (it has a taskbar button).
in_client_list() {
  xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$1")\b"
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# program_ended: whether the program's process is gone; sets exit_status when it is.
program_ended() {
  kill -0 "$program_pid" 2>/dev/null && return 1
  exit_status=0
  wait "$program_pid" || exit_status=$?
  program_pid=""
}

# picture_counts NAME: how many pixels of a tray picture in $resources are pure red and
# pure black.
picture_counts() {
  awk -v FS='' '/^ *"[.kr]+",?$/ { for (i = 1; i <= NF; i++) { if ($i == "r") r++; if ($i == "k") k++ } }
    END { print r + 0, k + 0 }' "$resources/$1.xpm"
}
