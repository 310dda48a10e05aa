# A private X display as a desktop has it: the X server, a notification area, a window
# manager and a session bus, each ended by the clean-up.

# start_display: an Xvfb server on a free display number (screen_size, 1024x768 unless
# set); sets DISPLAY and xvfb_pid. The number of an earlier display in the same folder goes
# first: the new one has not written its own yet.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until "$patience" test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# start_tray: a notification area (trayer, an X system tray) along the screen's bottom
# edge, right-aligned; sets tray_pid. The program does not start without one.
start_tray() {
  local attempt
  for attempt in 1 2; do
    trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel \
      --height 24 --transparent false --tint 0xffffff >>"$work/trayer.log" 2>&1 &
    tray_pid=$!
    # Gone before it showed: try once more (a busy machine can lose its first start).
    wait_until "$patience" eval '[[ -n "$(tray_window)" ]] || ! kill -0 "$tray_pid" 2>/dev/null'
    [[ -n "$(tray_window)" ]] && return 0
    kill "$tray_pid" 2>/dev/null || true
  done
  fail "trayer did not start: $(cat "$work/trayer.log")"
}

# tray_window: the id of the notification area's own window, if there is one.
tray_window() {
  xdotool search --class '^trayer$' 2>/dev/null | head -n 1 || true
}

# icon_window: the program's icon window in the notification area, if docked.
icon_window() {
  local panel
  panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n 1) || true
  [[ -n "$panel" ]] || return 0
  xwininfo -tree -id "$panel" | awk '/"vesmo": \("vesmo"/ {print $1; exit}'
}

icon_docked() { [[ -n "$(icon_window)" ]]; }

# start_wm: a window manager that minimizes windows and keeps the taskbar's client list;
# sets wm_pid. A busy machine can lose the first start: try once more if it ended before
# it took over the display.
start_wm() {
  local attempt
  for attempt in 1 2; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until "$patience" eval 'wm_running || ! kill -0 "$wm_pid" 2>/dev/null'
    wm_running && return 0
    kill "$wm_pid" 2>/dev/null || true
  done
  fail "the window manager did not start: $(cat "$work/openbox.log")"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_session_bus: a private session bus on a socket file in $work (reached from inside
# the program's private network too); sets DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
  end_at_exit $!
  wait_until "$patience" test -S "$work/bus" || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
}

# start_accessibility_bus: a session bus and an accessibility bus beside it, whose sockets
# are files in a private runtime folder (the program's private network cannot reach
# abstract sockets made outside it); the program started afterwards serves its controls
# there. Sets AT_SPI_READY.
start_accessibility_bus() {
  local launcher=/usr/libexec/at-spi-bus-launcher
  [[ -x $launcher ]] || fail "no accessibility bus launcher ($launcher): install at-spi2-core"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "no pyatspi: install python3-pyatspi"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  start_session_bus
  "$launcher" --launch-immediately >"$work/a11y-bus.log" 2>&1 &
  end_at_exit $!
  wait_until "$patience" eval 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1' ||
    fail "the accessibility bus did not start: $(cat "$work/a11y-bus.log")"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 AT_SPI_READY=1
}

# start_session wayland|x: a desktop session of the scenario's own: its runtime folder, its
# display (Xvfb, or a headless weston as the Wayland display, whose id is weston_pid;
# skips without weston), a private session bus and a record of what goes over the bus in
# $work/monitor.log, to tell when the program has looked for a notification area. Every
# socket is a file in the scenario's folder, so that the program's private network
# reaches it.
start_session() {
  if [[ $1 == x ]]; then begin_scenario display; else begin_scenario; fi
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  if [[ $1 == wayland ]]; then
    command -v weston >/dev/null || { echo "SKIP: needs weston for a Wayland display"; exit 77; }
    weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 \
      >"$work/weston.log" 2>&1 &
    weston_pid=$!
    end_at_exit "$weston_pid"
    wait_until "$patience" test -S "$XDG_RUNTIME_DIR/wayland-test" || fail "weston did not start"
    export WAYLAND_DISPLAY=wayland-test
    unset DISPLAY
  fi
  start_session_bus
  dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" >"$work/monitor.log" 2>&1 &
  end_at_exit $!
  wait_until "$patience" grep -qs 'member=NameAcquired' "$work/monitor.log" ||
    fail "the bus monitor did not start: $(cat "$work/monitor.log")"
}

# stop_display: ends the notification area, the window manager and the X server, and
# waits until they are gone, so that the next display and window manager start afresh.
stop_display() {
  local pid
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && wait "$pid" 2>/dev/null || true
  done
  tray_pid="" wm_pid="" xvfb_pid=""
}
cleanup_steps+=(stop_display)
