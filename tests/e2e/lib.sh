# Shared steps of the end-to-end tests: a private X display, the program started from a
# private directory (its settings file lands beside it), and small checks.
#
# Every wait here waits for a condition, with a deadline long enough for a busy machine:
# starting a program or drawing a window can take seconds there. A fixed pause appears only
# where a test shows that nothing happens, and says so.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The deadline, in seconds, for anything that merely has to happen (a server or a window
# coming up, a click taking effect). Checks of how soon something happens name their own.
patience=60

# The host of the program's traffic address.
traffic_host=www.msn.com

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails when
# it has not within SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# --- The start of every scenario ---

# scenario_arguments NAME... -- ARGUMENT...: the script's arguments, in order, as absolute
# paths in the variables NAME (vesmo, server, resources, ...); the script's own "Usage:"
# line when one is missing.
scenario_arguments() {
  local names=()
  while [[ $1 != -- ]]; do names+=("$1"); shift; done
  shift
  if (($# < ${#names[@]})); then
    echo "$(grep -m 1 '^# Usage:' "$0" | cut -c3-)" >&2
    exit 2
  fi
  local name
  for name in "${names[@]}"; do
    printf -v "$name" '%s' "$(realpath "$1")"
    shift
  done
}

# begin_scenario PART...: a scratch folder in $work, removed with everything the scenario
# starts when the shell (a case's subshell) ends, and then the parts asked for, in the
# order given: namespace (skips the test where no private network can be made), wine
# (skips without Wine; its prefix is made last), display (Xvfb), wm (openbox), tray
# (trayer).
begin_scenario() {
  work=$(mktemp -d)
  trap cleanup EXIT
  local part under_wine=""
  for part; do
    case $part in
    namespace) need_namespace ;;
    wine) find_wine; under_wine=yes ;;
    display) start_display ;;
    wm) start_wm ;;
    tray) start_tray ;;
    *) fail "begin_scenario: unknown part $part" ;;
    esac
  done
  [[ -z $under_wine ]] || prepare_wine
}

# run_cases FUNCTION CASE...: FUNCTION once for each case, with the case's words as its
# arguments, each in a subshell of its own (a scenario of its own); all of them, also
# after one failed. Ends the script with 1 when one failed, 77 when they were skipped.
run_cases() {
  local function=$1 case status failed=0
  shift
  for case; do
    set +e
    (set -e; "$function" $case)
    status=$?
    set -e
    if ((status == 77)); then
      ((failed != 0)) || failed=77
    elif ((status != 0)); then
      echo "FAILED: $case" >&2
      failed=1
    fi
  done
  exit "$failed"
}

# end_with_scenario PID: another process the scenario started (a bus, a watch, a compositor),
# ended by its cleanup.
end_with_scenario() { scenario_pids+=("$1"); }
scenario_pids=()

# Ends what a test started (KEEP_WORK=1 keeps the files for a look after a failure); the
# program runs in a process group of its own, so whatever it started goes too.
cleanup() {
  local pid
  for pid in "${scenario_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Wine's servers, the one inside the program's namespace too.
  if [[ -n "${wineserver:-}" ]]; then
    if [[ -n "${program_pid:-}" ]]; then
      in_namespace env WINEPREFIX="$WINEPREFIX" "$wineserver" -k 2>/dev/null || true
    fi
    "$wineserver" -k 2>/dev/null || true
  fi
  if [[ -n "${program_pid:-}" ]]; then
    kill -- "-$program_pid" 2>/dev/null || true
    # The program saves on its way out: let it finish before its folder goes. One that
    # does not end is killed.
    wait_until 30 eval '! kill -0 -- "-$program_pid" 2>/dev/null' ||
      kill -KILL -- "-$program_pid" 2>/dev/null || true
  fi
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
  # Gone before the next test starts its own display and window manager.
  for pid in "${tray_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}"; do
    [[ -n "$pid" ]] && wait "$pid" 2>/dev/null || true
  done
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work" || true
}

# The names the benchmarks use for the same cleanup.
cleanup_scenario() { cleanup; }
cleanup_wine() { cleanup; }

# start_display: an Xvfb server on a free display number; sets DISPLAY. The number of an
# earlier display in the same folder goes first: the new one has not written its own yet.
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

# start_wm: a window manager that minimizes windows and keeps the taskbar's client list.
# A busy machine can lose the first start: try once more if it ended before it took over
# the display.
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

# start_program DIR [ENV-ARGUMENT...]: copies the program into DIR and starts it there, on
# the X display; sets program_pid. ENV-ARGUMENTs go to env(1) before the program: variables
# to set or to unset (-u NAME), and last, if need be, a command that runs the program. The
# array program_arguments, when set, is the program's command line.
start_program() {
  local dir=$1
  shift
  cp "$vesmo" "$dir/vesmo"
  # In a private network of its own (as root, or in a user namespace of its own
  # otherwise), so that a test pressing Start reaches nothing; expect_isolated says
  # whether that could be made.
  local isolate=()
  if ((EUID == 0)) && unshare --net true 2>/dev/null; then
    isolate=(unshare --net)
  elif unshare --user --map-current-user --net true 2>/dev/null; then
    isolate=(unshare --user --map-current-user --net)
  fi
  program_isolated=${isolate[*]:+yes}
  # A background job of a script starts with SIGINT ignored, and a test runner leaves
  # descriptors of its own open; the program keeps what it inherits, so give it what a
  # program started from a desktop has: the default signal actions and three descriptors.
  (
    close_inherited_descriptors
    QT_QPA_PLATFORM=xcb exec setsid "${isolate[@]}" env --default-signal=HUP,INT,TERM "$@" \
      "$dir/vesmo" ${program_arguments[@]+"${program_arguments[@]}"} >"$work/vesmo.log" 2>&1
  ) &
  program_pid=$!
}

# expect_isolated: skips the test (77) when start_program could not put the program in a
# private network; call it before pressing Start.
expect_isolated() {
  if [[ -z ${program_isolated:-} ]]; then
    echo "SKIP: the program could not be put in a private network, so Start is not pressed"
    exit 77
  fi
}

# close_inherited_descriptors: closes every descriptor of the shell but the standard three.
close_inherited_descriptors() {
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    ((fd > 2)) && eval "exec $fd>&-"
  done
  return 0
}

# program_ended: whether the program's process is gone; sets exit_status when it is.
program_ended() {
  kill -0 "$program_pid" 2>/dev/null && return 1
  exit_status=0
  wait "$program_pid" || exit_status=$?
  program_pid=""
}

# expect_exit CODE WHAT: the program ends within the deadline with CODE.
expect_exit() {
  wait_until "$patience" program_ended || fail "$2: the program did not end"
  [[ $exit_status -eq $1 ]] || fail "$2: exit code $exit_status: $(cat "$work/vesmo.log")"
}

# catches_signal PID SIGNAL: whether the process has a handler of its own for the signal
# (SIGTERM, SIGHUP, ...), that is, from when on a signal asks it to end rather than kills it.
catches_signal() {
  local mask bit
  mask=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] || return 1
  bit=$(kill -l "$2")
  (((16#$mask >> (bit - 1)) & 1))
}

# --- Windows and what they show ---

# window_of NAME: waits for the window captioned NAME and prints its id.
window_of() {
  local caption=$1 id=""
  wait_until "$patience" eval \
    'id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1); [[ -n $id ]]' ||
    fail "no window captioned '$caption'"
  echo "$id"
}

# shown NAME: whether a window captioned NAME is on screen.
shown() { [[ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]]; }

# made_but_hidden NAME: whether a window captioned NAME was made but is not on screen.
made_but_hidden() {
  [[ -n "$(xdotool search --name "^$1\$" 2>/dev/null)" ]] && ! shown "$1"
}

# size_of ID: prints "WIDTHxHEIGHT" of the window's client area.
size_of() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# wait_for_size ID SIZE
wait_for_size() {
  local id=$1 size=$2
  wait_until "$patience" eval '[[ "$(size_of "$id")" == "$size" ]]' ||
    fail "window $id is $(size_of "$id"), expected $size"
}

# pixel_of ID X Y: the colour at a point of the window as "r,g,b".
pixel_of() {
  import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | awk 'NR==2 {print $2}' |
    tr -d '()' | cut -d, -f1-3
}

# expect_pixel ID X Y COLOUR MESSAGE: waits until the point shows the colour ("r,g,b").
expect_pixel() {
  local id=$1 x=$2 y=$3 colour=$4
  wait_until "$patience" eval '[[ "$(pixel_of "$id" "$x" "$y")" == "$colour" ]]' || fail "$5"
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

# expect_radio ID N MESSAGE: waits until radio button N, alone, shows its dot.
expect_radio() {
  local id=$1 button=$2
  wait_until "$patience" eval '[[ "$(checked_radio "$id")" == "$button" ]]' ||
    fail "$3 (the dot shows at $(checked_radio "$id"))"
}

# keys ID KEY...: types the keys into the window, one after the other. The window takes
# them in order, each before the next.
keys() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 100 "$@"
}

# wm_close ID: asks the window manager to close the window, as its close button and Alt+F4
# do: it sends the window a close request. (A key pressed through XTEST now and then
# reaches the window instead of the window manager's grab, so the keys are not used.)
wm_close() { wmctrl -i -c "$1"; }

# click ID X Y: a left click at a point of the window.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# in_client_list ID: whether the window manager lists the window (it has a taskbar button).
in_client_list() {
  xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$1")\b"
}

# picture_counts NAME: how many pixels of a tray picture in $resources are pure red and
# pure black.
picture_counts() {
  awk -v FS='' '/^ *"[.kr]+",?$/ { for (i = 1; i <= NF; i++) { if ($i == "r") r++; if ($i == "k") k++ } }
    END { print r + 0, k + 0 }' "$resources/$1.xpm"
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

# wait_start_enabled ID yes|no [SECONDS]
wait_start_enabled() {
  local id=$1 wanted=$2 seconds=${3:-$patience}
  wait_until "$seconds" eval '[[ "$(start_enabled "$id")" == "$wanted" ]]' ||
    fail "Start enabled is not '$wanted' after $seconds s"
}

# memory_kb PID FIELD: VmRSS or VmHWM of a process, in kB.
memory_kb() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# --- The settings file ---

# watch_settings DIR: records every new DIR/vesmo.ini put in place by a rename (how a
# save ends in a folder it may write to) in $work/settings-events, from when the watch is
# in place on. The kernel merges an event into an identical one not yet read, so two
# renames onto vesmo.ini in a row would count once whenever the watch is slow to read;
# the temporary's own leaving (moved_from) lies between them and keeps them apart.
watch_settings() {
  inotifywait -m -e moved_from -e moved_to --format '%e %f' "$1" >"$work/settings-events" \
    2>"$work/settings-watch.log" &
  watcher_pid=$!
  end_with_scenario "$watcher_pid"
  wait_until "$patience" grep -qs '^Watches established' "$work/settings-watch.log" ||
    fail "the settings watch did not start: $(cat "$work/settings-watch.log")"
}

# settings_writes: how many writes of the settings file were seen.
settings_writes() {
  local count
  count=$(grep -c '^MOVED_TO vesmo.ini$' "$work/settings-events") || true
  echo "${count:-0}"
}

# expect_settings_writes COUNT WHAT: the watch sees COUNT writes, and no more come.
expect_settings_writes() {
  local count=$1
  wait_until "$patience" eval '(($(settings_writes) >= count))' || true
  sleep 1  # a quiet moment: no further write comes
  (($(settings_writes) == count)) ||
    fail "$2: $(settings_writes) writes, expected $count: $(cat "$work/settings-events")"
}

# --- Scenarios inside a private network with a server of the test's own ---

# need_namespace: skips the test where no private network and mount namespace can be made.
need_namespace() {
  if ((EUID != 0)) || ! unshare --net --mount true 2>/dev/null; then
    echo "SKIP: needs root for a private network and mount namespace"
    exit 77
  fi
}

# Links of the private network, for the connection watcher; these run inside it (through
# start_in_namespace's set-up or in_namespace_shell). This kernel cannot make a PPP link,
# so a link reads as a modem through a file holding 512 (the PPP link type) put over its
# "type" attribute, in the namespace's own sysfs.
#
# add_link KIND NAME [METRIC]: a link NAME of KIND, with a default route through it at
# METRIC when one is given. KIND is
#   lan              an Ethernet link (a veth pair, both ends up)
#   modem            the same, reading as a modem
#   modem-no-carrier a modem link that is up without carrier (a tun device nobody holds)
#   modem-peer-down  a modem link whose other end is down: up, without carrier
add_link() {
  local kind=$1 name=$2 metric=${3:-}
  case $kind in
  modem-no-carrier) ip tuntap add dev "$name" mode tun ;;
  lan | modem | modem-peer-down)
    ip link add "$name" type veth peer name "$name-peer"
    [[ $kind == modem-peer-down ]] || ip link set "$name-peer" up
    ;;
  *) echo "add_link: unknown kind $kind" >&2; return 1 ;;
  esac
  if [[ $kind == modem* ]]; then
    echo 512 >"$work/type-$name"
    mount --bind "$work/type-$name" "/sys/class/net/$name/type"
  fi
  ip link set "$name" up
  [[ -z $metric ]] || ip route add default dev "$name" metric "$metric"
}

# start_in_namespace MODE [SET-UP]: copies $vesmo into $work/app and starts it inside a
# private network and mount namespace, where the traffic host resolves through a
# bind-mounted hosts file to $server (answering in MODE) on 127.0.0.1:80, which logs into
# $work/server. SET-UP are shell commands run inside first (add_link at hand). Sets
# program_pid (the namespace's first process); the program's own pid lands in
# $work/vesmo.pid. Nothing can leave the namespace.
start_in_namespace() {
  local mode=$1 setup=${2:-}
  mkdir -p "$work/server" "$work/app"
  local program
  program="$work/app/$(basename "$vesmo")"
  cp "$vesmo" "$program"
  # What starts the program: by default the Linux build on the X display; the Windows
  # build's test sets its own (Wine).
  local runner="${program_runner:-QT_QPA_PLATFORM=xcb env --default-signal=HUP,INT,TERM}"
  printf '127.0.0.1 %s\n' "$traffic_host" >"$work/hosts"
  cat >"$work/inside.sh" <<INSIDE
set -e
work="$work"
$(declare -f add_link)
mount --make-rprivate /
# The network's own links, as the program reads them.
mount -t sysfs sysfs /sys
ip link set lo up
mount --bind "$work/hosts" /etc/hosts
$setup
"$server" 80 "$work/server" $mode &
server_pid=\$!
for _ in \$(seq $((patience * 10))); do [[ -s "$work/server/events" ]] && break; sleep 0.1; done
[[ -s "$work/server/events" ]] || { echo "the server did not start"; exit 1; }
$runner "$program" &
echo \$! >"$work/vesmo.pid"
status=0
wait \$! || status=\$?
kill \$server_pid
exit \$status
INSIDE
  setsid unshare --net --mount bash "$work/inside.sh" >"$work/vesmo.log" 2>&1 &
  program_pid=$!
  wait_until "$patience" eval '[[ -s "$work/vesmo.pid" ]] || ! kill -0 "$program_pid" 2>/dev/null'
  [[ -s "$work/vesmo.pid" ]] || fail "the namespace was not set up: $(cat "$work/vesmo.log")"
}

# in_namespace CMD...: runs a command in the program's network and mount namespace.
in_namespace() {
  nsenter --target "$program_pid" --net --mount -- "$@"
}

# in_namespace_shell COMMANDS: runs shell commands there, with add_link at hand.
in_namespace_shell() {
  in_namespace bash -c "set -e; work=\"$work\"; $(declare -f add_link); $1"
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
  expect_radio "$1" 4 "Down Down did not check \"High traffic\""
  keys "$1" Tab space
  wait_until "$patience" test -s "$work/server/request-1" || fail "Start sent no request"
  expect_request 1
  sleep 0.5  # the connection stays open: nothing closes it meanwhile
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

# wait_server WHAT COUNT [SECONDS]: waits until the server logged COUNT "WHAT" lines.
wait_server() {
  local what=$1 count=$2 seconds=${3:-$patience}
  wait_until "$seconds" eval '(($(server_count "$what") >= count))' ||
    fail "the server logged $(server_count "$what") '$what' in $seconds s, expected $count: $(cat "$work/server/log" 2>/dev/null)"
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

# keep_wine_server [PREFIX...]: starts the prefix's Wine server for good (until "wineserver
# -k"), run through PREFIX if given (unshare --net: see below). Debian's wineserver begins
# to close the moment its last program ends, and a program that starts just then fails at
# once ("recvmsg: Connection reset by peer"): where Wine programs run one after another,
# one server that stays is safe. The server makes the programs' sockets, so their network
# is the server's. Its first program starts Wine's own services, which live as long as the
# server: started here, with no output, they hold none of the test's open (whatever waits
# for that output to end would wait for ever).
keep_wine_server() {
  # The server that made the prefix can take a moment to be gone; until then, -p refuses.
  for _ in $(seq 50); do
    "$@" "$wineserver" -p 2>/dev/null && break
    sleep 0.1
  done
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
}
