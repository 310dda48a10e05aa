#!/usr/bin/env bash
# The Windows build of the program under Wine, on a private X display with a notification
# area, inside a private network where the traffic host is a server of ours on 127.0.0.1:
# a run started from the keyboard, the exact request on the wire, Stop closing the
# kept-alive connection, the About window, minimizing to the tray icon and a double click
# on it, its menu's Start and Stop, Exit with code 0 and the settings file beside the executable. Screenshots of the windows and the tray icon go to SHOTS when given.
# Usage: windows_test.sh PATH-TO-VESMO.EXE PATH-TO-TRAFFIC-SERVER [SHOTS]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo server -- "$@"
shots=${3:-}
resources=$(realpath "$(dirname "$0")/../../resources")

# One self-contained file: it may load Windows' own libraries only, not the compiler's
# runtimes (libstdc++, libgcc, winpthread), which a Windows machine does not have.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [[ -n "$objdump" ]]; then
  foreign=$("$objdump" -p "$vesmo" | awk '/DLL Name:/ {print $3}' | grep -iE '^lib|stdc|gcc|pthread' || true)
  [[ -z "$foreign" ]] || fail "vesmo.exe needs libraries Windows does not have: $foreign"
fi

begin_scenario wine namespace display wm tray
start_in_namespace answer
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340
expect_pixel "$main" 5 100 "0,128,128" "the panel is not teal"
expect_radio "Low traffic" "\"Low traffic\" is not checked at start-up"
[[ -n "$shots" ]] && import -window "$main" "$shots/windows-main.png"

start_by_keyboard "$main"
wait_start_enabled no

# The second request, 30 s after the first reply ended.
expect_second_request_after 30000
expect_request 2  # on a connection of its own

# The tray icon while a run goes on: the red picture in the notification area (trayer,
# 64 x 24 at the screen's bottom right corner).
tray_area() { import -window root -crop 64x24+960+744 -depth 8 "$@"; }
red_in_tray() {
  tray_area txt:- | awk 'NR > 1 && $3 ~ /^#FF0000/ { n++ } END { print n + 0 }'
}
# tray_icon_point: "X Y" on the screen of the middle of the icon's black pixels.
tray_icon_point() {
  tray_area txt:- | awk -F'[,: ]+' 'NR > 1 && /#000000/ { x += $1; y += $2; n++ }
    END { if (n) printf "%d %d\n", 960 + x / n, 744 + y / n }'
}
read -r running_red _ < <(picture_counts tray_running)
wait_until "$patience" eval '(($(red_in_tray) == running_red))' ||
  fail "the tray shows $(red_in_tray) red pixels during a run, the picture has $running_red"
[[ -n "$shots" ]] && tray_area "$shots/windows-tray-running.png"

# "Stop": the connection closes at once, nothing more is sent.
clicked=$(now_ms)
click_control "$main" Stop
wait_server close "$(server_count accept)"
expect_at_once close "$(server_count accept)" "$clicked" "the close at Stop"
wait_start_enabled yes
sleep 2  # nothing more is sent meanwhile
(($(server_count request) == 2)) || fail "traffic after Stop: $(cat "$work/server/log")"

# "About": the About window, modal; closed again with its own close.
click_control "$main" About
about=$(window_of "Vesmo 2.0 About")
[[ -n "$shots" ]] && import -window "$about" "$shots/windows-about.png"
# The main window takes no clicks while About is open; "Close Window" ends it.
click_control "$main" Exit
sleep 1  # the program goes on meanwhile
program_ended && fail "Exit worked while the About window was open"
click_control "$about" "Close Window"
wait_until "$patience" eval '! shown "Vesmo 2.0 About"' ||
  fail "\"Close Window\" did not close the About window"

# Minimized, the window leaves the screen and the taskbar; a double click on the tray icon
# brings it back.
xdotool windowminimize "$main"
wait_until "$patience" eval '! in_client_list "$main"' || fail "the minimized window kept its taskbar button"
read -r icon_x icon_y < <(tray_icon_point)
[[ -n "${icon_x:-}" ]] || fail "no tray icon to double-click"
xdotool mousemove "$icon_x" "$icon_y" click --repeat 2 --delay 80 1  # the icon's screen point
wait_until "$patience" in_client_list "$main" || fail "a double click on the tray icon did not bring the window back"

# The tray icon's menu: a right click opens it at the pointer; "Start" (its first item)
# starts a run and "Stop" (its second) ends it, closing the connection.
# tray_menu KEY...: opens the menu and chooses an item with the keys, as the menu takes
# them in order: Down goes to the next item, Return chooses it.
tray_menu() {
  local before
  before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
  xdotool mousemove "$icon_x" "$icon_y" click 3
  wait_until "$patience" eval '[[ -n "$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name "" 2>/dev/null | sort))" ]]' ||
    fail "a right click on the tray icon opened no menu"
  xdotool key --delay 100 "$@"
}
requests=$(server_count request)
tray_menu Down Return
wait_server request $((requests + 1))
wait_start_enabled no
tray_menu Down Down Return
wait_server close "$(server_count accept)"
wait_start_enabled yes

# "Exit": the process ends with 0 and the settings file is beside the executable.
click_control "$main" Exit
expect_exit 0 "Exit"
cmp -s "$work/app/vesmo.ini" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
  fail "unexpected settings file: $(od -c "$work/app/vesmo.ini" 2>/dev/null)"
echo "windows: ok"
