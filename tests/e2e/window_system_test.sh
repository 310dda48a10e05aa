#!/usr/bin/env bash
# A desktop that offers Wayland and X at once (a headless Weston beside Xvfb): the program
# runs on X, its window at the designed place, unless QT_QPA_PLATFORM names a platform.
# Usage: window_system_test.sh PATH-TO-VESMO
set -euo pipefail
vesmo=$(realpath "$1")
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap 'kill "${weston_pid:-}" 2>/dev/null; cleanup' EXIT

if ! command -v weston >/dev/null; then
  echo "SKIP: needs weston for a Wayland display"
  exit 77
fi

start_display
start_tray
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_until 10 test -S "$work/runtime/wayland-test" || fail "weston did not start"
export WAYLAND_DISPLAY=wayland-test
cp "$vesmo" "$work/vesmo"
unset XDG_SESSION_TYPE

# start_on PLATFORM: starts the program with QT_QPA_PLATFORM set to PLATFORM, or unset
# when it is empty.
start_on() {
  local platform=()
  if [[ -n "$1" ]]; then platform=(QT_QPA_PLATFORM="$1"); fi
  env -u QT_QPA_PLATFORM "${platform[@]}" setsid unshare --net "$work/vesmo" \
    >"$work/vesmo.log" 2>&1 &
  program_pid=$!
}

# No platform named: X, with the window where it was designed (no window manager moves it).
start_on ""
main=$(window_of "Vesmo 2.0")
place=$(xwininfo -id "$main" | awk '/Absolute upper-left/ {printf "%s ", $4}')
[[ "$place" == "340 163 " ]] || fail "the window is at $place"
kill -- "-$program_pid"
wait "$program_pid" 2>/dev/null || true

# The user's choice holds: on Wayland, nothing reaches the X server.
start_on wayland
sleep 4
kill -0 "$program_pid" 2>/dev/null || fail "the program did not run on Wayland: $(cat "$work/vesmo.log")"
[[ -z "$(xdotool search --name '^Vesmo 2.0$' 2>/dev/null)" ]] ||
  fail "a window reached the X server although Wayland was asked for"
echo "window system: ok"
