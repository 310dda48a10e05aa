# Shared by the benchmarks that need a screen: a private X server and a notification area
# (the program shows its window only once there is one). Sourcing it makes the scratch
# folder `work` and the array `pids`: what a benchmark starts goes there, and the clean-up
# at exit ends it, last first, and removes the folder.

fail() { echo "$(basename "$0" .sh): $*" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_x_display: Xvfb on a free display number, a trayer panel on it and a session bus,
# as a desktop has them; sets DISPLAY and DBUS_SESSION_BUS_ADDRESS. (Without a session bus
# every Qt program started would launch one of its own through dbus-launch.)
start_x_display() {
  dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb
  local attempt
  for attempt in 1 2; do  # a busy machine can lose trayer's first start
    trayer --edge bottom --align right --widthtype pixel --width 64 --heighttype pixel \
      --height 24 --transparent false >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
      xdotool search --class '^trayer$' >/dev/null 2>&1 && break 2
      kill -0 "${pids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
  done
  xdotool search --class '^trayer$' >/dev/null 2>&1 || fail "trayer did not start"
  [[ -S "$work/bus" ]] || fail "no session bus"
}

# window_named NAME: waits up to 30 s for a visible window captioned NAME; prints its id.
window_named() {
  local id=""
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  fail "no window captioned '$1' appeared"
}
