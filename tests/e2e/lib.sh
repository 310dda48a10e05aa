# Shared steps of the end-to-end tests: a private X display, the program started from a
# private directory (its settings file lands beside it), and small checks.

fail() { echo "FAIL: $*" >&2; exit 1; }

# start_display: an Xvfb server on a free display number; sets DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display" ]] || fail "Xvfb did not start"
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
    for _ in $(seq 300); do
      [[ -n "$(tray_window)" ]] && return 0
      # Gone before it showed: try once more (a busy machine can lose its first start).
      kill -0 "$tray_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$tray_pid" 2>/dev/null || true
  done
  fail "trayer did not start: $(cat "$work/trayer.log")"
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
  if [[ -n "${program_pid:-}" ]]; then
    kill -- "-$program_pid" 2>/dev/null || true
    # The program saves on its way out: let it finish before its folder goes.
    for _ in $(seq 50); do
      kill -0 -- "-$program_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  local pid
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
  # Gone before the next test starts its own display and window manager.
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && wait "$pid" 2>/dev/null || true
  done
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work" || true
}

# start_wm: a window manager that minimizes windows and keeps the taskbar's client list.
# A busy machine can be slow to bring it up, or lose the first start: wait long, and try
# once more if it ended before it took over the display.
start_wm() {
  local attempt
  for attempt in 1 2; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null || true
  done
  fail "the window manager did not start: $(cat "$work/openbox.log")"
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

# --- Scenarios inside a private network with a server of the test's own ---

# need_namespace: skips the test where no private network and mount namespace can be made.
need_namespace() {
  if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
    echo "SKIP: needs root for a private network and mount namespace"
    exit 77
  fi
}

# start_in_namespace MODE: copies $vesmo into $work/app and starts it inside a private
# network and mount namespace, where the traffic host resolves through a bind-mounted
# hosts file to $server (answering in MODE) on 127.0.0.1:80, which logs into
# $work/server. Sets program_pid (the namespace's first process); the program's own pid
# lands in $work/vesmo.pid. Nothing can leave the namespace.
start_in_namespace() {
  local mode=$1
  mkdir -p "$work/server" "$work/app"
  local program
  program="$work/app/$(basename "$vesmo")"
  cp "$vesmo" "$program"
  # What starts the program: by default the Linux build on the X display; the Windows
  # build's test sets its own (Wine).
  local runner="${program_runner:-QT_QPA_PLATFORM=xcb env --default-signal=HUP,INT,TERM}"
  printf '127.0.0.1 %s\n' "${traffic_host:-www.msn.com}" >"$work/hosts"
  cat >"$work/inside.sh" <<INSIDE
set -e
mount --make-rprivate /
ip link set lo up
mount --bind "$work/hosts" /etc/hosts
"$server" 80 "$work/server" $mode &
server_pid=\$!
for _ in \$(seq 50); do [[ -s "$work/server/events" ]] && break; sleep 0.1; done
$runner "$program" &
echo \$! >"$work/vesmo.pid"
status=0
wait \$! || status=\$?
kill \$server_pid
exit \$status
INSIDE
  setsid unshare --net --mount bash "$work/inside.sh" >"$work/vesmo.log" 2>&1 &
  program_pid=$!
  for _ in $(seq 100); do [[ -s "$work/vesmo.pid" ]] && break; sleep 0.1; done
  [[ -s "$work/vesmo.pid" ]] || fail "the namespace was not set up: $(cat "$work/vesmo.log")"
}

# in_namespace CMD...: runs a command in the program's network and mount namespace.
in_namespace() {
  nsenter --target "$program_pid" --net --mount -- "$@"
}

# expect_request N: the server's connection N began with exactly the program's request.
expect_request() {
  cmp "$work/server/request-$1" <(printf 'GET / HTTP/1.1\r\nHost: %s\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n' "$traffic_host") ||
    fail "unexpected request: $(od -c "$work/server/request-$1" 2>/dev/null)"
}

# start_by_keyboard ID: "High traffic" and Start from the keyboard alone (the arrows stay in
# the radio group, Tab goes on to Start and Space presses it); then the exact request comes
# in and its connection is kept open.
start_by_keyboard() {
  keys "$1" Down Down
  [[ "$(checked_radio "$1")" == 4 ]] || fail "Down Down did not check \"High traffic\""
  keys "$1" Tab space
  for _ in $(seq 100); do [[ -s "$work/server/request-1" ]] && break; sleep 0.1; done
  expect_request 1
  sleep 0.5
  if grep -q '^close 1$' "$work/server/events"; then fail "the connection was not kept open"; fi
}

# now_ms: the time in milliseconds since the epoch, as the server logs it.
now_ms() { date +%s%3N; }

# server_count WHAT: how many "WHAT" lines (accept, request, replied, close) the server
# logged.
server_count() {
  local count
  count=$(grep -c " $1 " "$work/server/log" 2>/dev/null) || true
  echo "${count:-0}"
}

# server_time WHAT N: the time of the server's Nth "WHAT" line.
server_time() {
  grep " $1 " "$work/server/log" | sed -n "$2p" | cut -d' ' -f1
}

# wait_server WHAT COUNT SECONDS: waits until the server logged COUNT "WHAT" lines.
wait_server() {
  for _ in $(seq $(($3 * 20))); do
    (($(server_count "$1") >= $2)) && return 0
    sleep 0.05
  done
  fail "the server logged $(server_count "$1") '$1' in $3 s, expected $2: $(cat "$work/server/log" 2>/dev/null)"
}

# status_line ID: a fingerprint of the pixels of the main window's status line (72,216).
status_line() {
  import -window "$1" -crop "280x14+72+216" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# start_enabled ID: "yes" when "Start" (Panel2 at 88,240, the button at 11,12 in it,
# 75 x 25) shows its caption in black, "no" when it is greyed out.
start_enabled() {
  local dark
  dark=$(import -window "$1" -crop "75x25+99+252" -depth 8 txt:- |
    awk 'NR > 1 { split($2, c, /[(),]/); if (c[2] < 40 && c[3] < 40 && c[4] < 40) n++ }
         END { print n + 0 }')
  ((dark > 0)) && echo yes || echo no
}

# wait_start_enabled ID yes|no SECONDS
wait_start_enabled() {
  for _ in $(seq $(($3 * 10))); do
    [[ "$(start_enabled "$1")" == "$2" ]] && return 0
    sleep 0.1
  done
  fail "Start enabled is not '$2' after $3 s"
}

# memory_kb PID FIELD: VmRSS or VmHWM of a process, in kB.
memory_kb() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# watch_settings DIR: records every new DIR/vesmo.ini put in place by a rename (how a
# save ends in a folder it may write to) in $work/settings-events; sets watcher_pid.
watch_settings() {
  inotifywait -m -q -e moved_to --format '%e %f' "$1" >"$work/settings-events" 2>&1 &
  watcher_pid=$!
  sleep 0.5  # the watches are in place
}

# settings_writes: how many writes of the settings file were seen.
settings_writes() {
  local count
  count=$(grep -c ' vesmo.ini$' "$work/settings-events") || true
  echo "${count:-0}"
}

# cleanup_scenario: ends the settings watcher a scenario started, then the rest.
cleanup_scenario() {
  [[ -n "${watcher_pid:-}" ]] && kill "$watcher_pid" 2>/dev/null || true
  cleanup
}

# --- The Windows build under Wine ---

# find_wine: sets wine and wineserver, and a Wine prefix of the test's own in $work; skips
# the test where Wine is not installed.
find_wine() {
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  [[ -x "$wine" ]] || { echo "SKIP: Wine is not installed"; exit 77; }
  wineserver=$(dirname "$(realpath "$wine")")/wineserver
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
}

# prepare_wine: makes the prefix before any check's clock starts, and sets program_runner
# so that start_in_namespace starts $vesmo under Wine. Wine offers to fetch its .NET and
# HTML engines on a first start, which nothing here needs.
prepare_wine() {
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >"$work/wineboot.log" 2>&1 ||
    fail "Wine could not make its prefix: $(cat "$work/wineboot.log")"
  # Windows has "Georgia" for the banner; Wine's stand-in for it is Liberation Serif.
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Georgia /t REG_SZ \
    /d "Liberation Serif" /f >>"$work/wineboot.log" 2>&1
  "$wineserver" -w
  program_runner="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all $wine"
}

# cleanup_wine: ends the Wine servers of the prefix (the one inside the program's
# namespace too), then the rest.
cleanup_wine() {
  if [[ -n "${program_pid:-}" ]]; then
    in_namespace env WINEPREFIX="$WINEPREFIX" "$wineserver" -k 2>/dev/null || true
  fi
  [[ -n "${wineserver:-}" ]] && "$wineserver" -k 2>/dev/null || true
  cleanup
}
