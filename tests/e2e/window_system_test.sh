#!/usr/bin/env bash
# A desktop that offers Wayland and X at once (a headless Weston beside Xvfb): the program
# runs on X, its window at the designed place and of the class the menu entry names, unless
# QT_QPA_PLATFORM names a platform.
# Options on the command line change nothing: the toolkit reads none of them.
# Usage: window_system_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"

if ! command -v weston >/dev/null; then
  echo "SKIP: needs weston for a Wayland display"
  exit 77
fi

begin_scenario display tray
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 \
  >"$work/weston.log" 2>&1 &
end_at_exit $!
wait_until "$patience" test -S "$work/runtime/wayland-test" || fail "weston did not start"
export WAYLAND_DISPLAY=wayland-test
unset XDG_SESSION_TYPE

# No platform named: X, with the window where it was designed (no window manager moves it).
start_program "$work" -u QT_QPA_PLATFORM
main=$(window_of "Vesmo 2.0")
place=$(xwininfo -id "$main" | awk '/Absolute upper-left/ {printf "%s ", $4}')
[[ "$place" == "340 163 " ]] || fail "the window is at $place"
# A dock pairs the window with the menu entry through the class the entry names.
entry="$(dirname "$(realpath "$0")")/../../packaging/vesmo.desktop.in"
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
class=$(xprop -id "$main" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[[ -n $class && "$class" == "$wanted" ]] ||
  fail "the window's class is '$class', the menu entry's StartupWMClass '$wanted'"
picture=$(import -window "$main" -depth 8 rgb:- | md5sum)
kill -- "-$program_pid"
wait "$program_pid" 2>/dev/null || true

# The toolkit's own options, which would mirror the window, restyle it, move it or put it
# on Wayland: the same window at the same place, pixel for pixel.
printf '* { background: red; }\n' >"$work/red.qss"
program_arguments=(-reverse -stylesheet "$work/red.qss" -qwindowgeometry 200x100+0+0
  -platform wayland)
start_program "$work" -u QT_QPA_PLATFORM
unset program_arguments
main=$(window_of "Vesmo 2.0")
place=$(xwininfo -id "$main" | awk '/Absolute upper-left/ {printf "%s ", $4}')
[[ "$place" == "340 163 " ]] || fail "with options the window is at $place"
wait_for_size "$main" 361x340
wait_until "$patience" eval '[[ "$(import -window "$main" -depth 8 rgb:- | md5sum)" == "$picture" ]]' ||
  fail "options on the command line changed the window"
kill -- "-$program_pid"
wait "$program_pid" 2>/dev/null || true

# The user's choice holds: on Wayland, nothing reaches the X server. The program's Wayland
# messages (WAYLAND_DEBUG) show when its window is up there.
start_program "$work" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1
wait_until "$patience" grep -qs 'set_title("Vesmo 2.0")' "$work/vesmo.log" ||
  fail "the program did not show its window on Wayland: $(tail -n 20 "$work/vesmo.log")"
sleep 1  # nothing reaches the X server meanwhile
kill -0 "$program_pid" 2>/dev/null || fail "the program ended on Wayland: $(tail -n 20 "$work/vesmo.log")"
[[ -z "$(xdotool search --name '^Vesmo 2.0$' 2>/dev/null)" ]] ||
  fail "a window reached the X server although Wayland was asked for"
echo "window system: ok"
