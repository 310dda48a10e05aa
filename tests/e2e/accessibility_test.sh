#!/usr/bin/env bash
# The real program as a screen reader meets it: on a private session bus with its own
# accessibility bus, the window, its radio buttons and check boxes, what takes the focus,
# the focus moving with the keyboard and the status line's new text announced
# (accessibility_probe.py, which also presses Start and Stop).
# Usage: accessibility_test.sh PATH-TO-VESMO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo -- "$@"
probe="$(dirname "$(realpath "$0")")/accessibility_probe.py"
launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || fail "no accessibility bus launcher ($launcher): install at-spi2-core"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "no pyatspi: install python3-pyatspi"
begin_scenario display tray

# The buses' sockets are files in a private runtime folder: the program's private network
# cannot reach abstract sockets made outside it.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
end_with_scenario $!
wait_until "$patience" test -S "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
"$launcher" --launch-immediately >"$work/a11y-bus.log" 2>&1 &
end_with_scenario $!
wait_until "$patience" eval 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1' ||
  fail "the accessibility bus did not start: $(cat "$work/a11y-bus.log")"

start_program "$work" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
expect_isolated  # the probe presses Start
main=$(window_of "Vesmo 2.0")
/usr/bin/python3 "$probe" "$main" || fail "what a screen reader learns is wrong (above)"
echo "accessibility: ok"
