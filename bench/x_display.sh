# Shared by the benchmarks that need a screen: a private X server and a notification area
# (the program shows its window only once there is one), with the end-to-end tests'
# helpers for the display, the program's windows and its controls. Sourcing it makes the
# scratch folder `work`; the clean-up at exit ends what a benchmark handed to end_at_exit,
# last first, and what the helpers started, and removes the folder.

for e2e_part in processes display program controls; do
  source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib/$e2e_part.sh"
done
unset e2e_part

fail() { echo "$(basename "$0" .sh): $*" >&2; exit 1; }

start_work

# start_x_display: Xvfb on a free display number, a trayer panel on it and a session bus,
# as a desktop has them; sets DISPLAY and DBUS_SESSION_BUS_ADDRESS. (Without a session bus
# every Qt program started would launch one of its own through dbus-launch.)
start_x_display() {
  start_session_bus
  start_display
  export QT_QPA_PLATFORM=xcb
  start_tray
}
