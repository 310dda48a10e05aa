#!/usr/bin/env bash
# The real program in a session whose notification area is a host of the D-Bus item
# protocol alone, as on KDE Plasma, sway with its bar, or GNOME with its AppIndicator
# extension: sni_host on a private session bus, the program a Wayland client of a headless
# Weston (or, in the -x case, on an X display without an X tray).
# Usage: wayland_session_test.sh PATH-TO-VESMO PATH-TO-SNI-HOST PACKAGING-BUILD-DIR CASE
#   late-watcher    the watcher and its host come up while the program waits for a
#                   notification area: the icon registers and the window shows, under the
#                   menu entry's name as its app id
#   late-host       the watcher is up from the start, its host registers during the wait
#   late-watcher-x  as late-watcher, the program on X with no X tray
#   end-TERM        the compositor ends (as at logout) while the window holds advanced mode
#                   on and the file says off: the program ends with 0 and saves it on
#   end-KILL        the same with the compositor killed
#   wait-TERM       the compositor ends while the program waits for a notification
#                   area: it ends with 0 and leaves the settings file as it was
#   wait-KILL       the same with the compositor killed
#   box-KILL        the compositor killed while the error box says that no notification
#                   area came: the same
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo host packaging -- "$@"
case_name=$4

command -v weston >/dev/null || { echo "SKIP: needs weston for a Wayland display"; exit 77; }
entries=("$packaging"/*.desktop)
((${#entries[@]} == 1)) || fail "not one menu entry in $packaging: ${entries[*]}"

# start_watcher [hostless]: the notification area's watcher, with its host unless hostless.
start_watcher() {
  "$host" watch "$work/items" "$@" >>"$work/watcher.log" 2>&1 &
  end_at_exit $!
  wait_until "$patience" grep -qs '^watching' "$work/items" || fail "the watcher did not start"
}

# start_vesmo wayland|x [ENV-ARGUMENT...]: the program, on Wayland with its messages to the
# compositor in its log, or on X.
start_vesmo() {
  local display=$1
  shift
  bus_lines_before=$(wc -l <"$work/monitor.log")
  if [[ $display == wayland ]]; then
    start_program "$work" -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$@"
  else
    start_program "$work" "$@"
  fi
}

# wait_for_looking: the program has asked the bus about the watcher (what came on the bus
# before it started does not count).
program_asked() {
  tail -n "+$((bus_lines_before + 1))" "$work/monitor.log" | grep -q 'org.kde.StatusNotifierWatcher'
}
wait_for_looking() {
  wait_until "$patience" program_asked ||
    fail "the program did not look for a notification area: $(tail -n 20 "$work/vesmo.log")"
}

# expect_icon: the icon registers with the watcher, which the program does only once the
# wait for a notification area has ended well.
expect_icon() {
  wait_until "$patience" grep -qs '^item ' "$work/items" ||
    fail "the icon did not register: $(tail -n 20 "$work/vesmo.log")"
}

# expect_wayland_window: the main window is up on Wayland, under the menu entry's name.
expect_wayland_window() {
  wait_until "$patience" grep -qs 'set_title("Vesmo 2.0")' "$work/vesmo.log" ||
    fail "no window on Wayland: $(tail -n 20 "$work/vesmo.log")"
  local app_id wanted
  wanted=$(basename "${entries[0]}" .desktop)
  app_id=$(grep -o 'set_app_id("[^"]*")' "$work/vesmo.log" | sort -u | cut -d'"' -f2)
  [[ "$app_id" == "$wanted" ]] || fail "the window's app id is '$app_id', the menu entry's '$wanted'"
}

# end_compositor SIGNAL: the compositor ended as at logout (TERM) or killed (KILL).
end_compositor() {
  kill -s "$1" "$weston_pid"
  wait "$weston_pid" 2>/dev/null || true
}

case "$case_name" in
late-watcher | late-host | late-watcher-x)
  display=wayland
  [[ $case_name == late-watcher-x ]] && display=x
  start_session "$display"
  [[ $case_name == late-host ]] && start_watcher hostless
  start_vesmo "$display"
  started=$SECONDS
  wait_for_looking
  # The host comes late: the program has looked, found none and waits, asleep.
  ticks=$(program_ticks)
  sleep 3
  used=$(($(program_ticks) - ticks))
  ((used * 100 < $(getconf CLK_TCK) * 3 * 30)) ||
    fail "the program used $used ticks of the processor in 3 s of waiting"
  if [[ $case_name == late-host ]]; then
    "$host" host || fail "the host could not register"
  else
    start_watcher
  fi
  expect_icon
  echo "the icon registered $((SECONDS - started)) s after the start"
  if [[ $display == wayland ]]; then
    expect_wayland_window
  else
    main=$(window_of "Vesmo 2.0")
    wait_for_size "$main" 361x340
    [[ "$(xdotool search --onlyvisible --name '^Vesmo 2.0$' | wc -l)" == 1 ]] ||
      fail "more than the main window is captioned Vesmo 2.0 (an error box?)"
  fi
  ;;

end-TERM | end-KILL)
  start_session wayland
  start_watcher
  printf '[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\n' >"$work/vesmo.ini"
  start_vesmo wayland
  expect_icon
  expect_wayland_window
  # What the window holds and the file no longer says, as after a tick of advanced mode,
  # which does not save by itself: the file is put back to the option off.
  printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n' >"$work/vesmo.ini"
  end_compositor "${case_name#end-}"
  expect_exit 0 "the compositor gone"
  grep -q $'^AdvMode=1\r$' "$work/vesmo.ini" ||
    fail "advanced mode was not saved: $(od -c "$work/vesmo.ini")"
  ;;

wait-TERM | wait-KILL | box-KILL)
  start_session wayland
  # Every option on, and no notification area yet.
  printf '[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=1\r\n' >"$work/vesmo.ini"
  cp "$work/vesmo.ini" "$work/stored.ini"
  start_vesmo wayland
  wait_for_looking
  if [[ $case_name == box-* ]]; then
    # None came: the error box, 20 s after the start.
    wait_until "$patience" grep -qs 'set_title("Vesmo 2.0")' "$work/vesmo.log" ||
      fail "no error box: $(tail -n 20 "$work/vesmo.log")"
  else
    sleep 1  # into the wait
    grep -q 'set_title' "$work/vesmo.log" && fail "a window was shown while waiting"
  fi
  end_compositor "${case_name#*-}"
  expect_exit 0 "the compositor gone during the wait"
  cmp -s "$work/vesmo.ini" "$work/stored.ini" ||
    fail "the settings were rewritten: $(od -c "$work/vesmo.ini")"
  ;;

*) fail "unknown case $case_name" ;;
esac
echo "wayland session $case_name: ok"
