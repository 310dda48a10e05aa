# The program inside a private network and mount namespace of its own, where the traffic
# host is a server of the test's own on 127.0.0.1, and what that server logs.

# The host of the program's traffic address.
traffic_host=www.msn.com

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

# serve_traffic_host LOG-DIR [MODE]: run first thing inside a new network and mount
# namespace: the namespace's own sysfs (the links as the program reads them), lo up, the
# traffic host resolving to 127.0.0.1 through a hosts file in $work bind-mounted over
# /etc/hosts, and $server answering in MODE on 127.0.0.1:80 and logging into LOG-DIR;
# sets server_pid once it listens.
serve_traffic_host() {
  local log_dir=$1 mode=${2:-}
  mount --make-rprivate /
  mount -t sysfs sysfs /sys
  ip link set lo up
  printf '127.0.0.1 %s\n' "$traffic_host" >"$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
  "$server" 80 "$log_dir" $mode &
  server_pid=$!
  local _
  for _ in $(seq $((patience * 10))); do [[ -s "$log_dir/events" ]] && break; sleep 0.1; done
  [[ -s "$log_dir/events" ]] || { echo "the server did not start" >&2; return 1; }
}

# start_in_namespace MODE [SET-UP]: copies $vesmo into $work/app and starts it inside a
# private network and mount namespace, where the traffic host resolves through a
# bind-mounted hosts file to $server (answering in MODE) on 127.0.0.1:80, which logs into
# $work/server. SET-UP are shell commands run inside before the program (add_link at hand). Sets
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
  cat >"$work/inside.sh" <<INSIDE
set -e
work="$work" server="$server" traffic_host="$traffic_host" patience=$patience
$(declare -f add_link serve_traffic_host)
serve_traffic_host "$work/server" $mode
$setup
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

# What "at once" allows the real program, from a click to what the server logs: a third
# of the shortest interval (30 s), which is what a fault would take, with room for a
# machine busy with other work and other scenarios, where a click alone can take seconds.
at_once_ms=10000

# expect_at_once WHAT N SINCE DESCRIPTION: the server's Nth "WHAT" line came within
# at_once_ms of SINCE (a now_ms).
expect_at_once() {
  local took=$(($(server_time "$1" "$2") - $3))
  ((took < at_once_ms)) || fail "$4 came late: $took ms after the click"
}

# expect_second_request_after MS: the second request came MS after the first reply ended:
# never sooner; later only by what a busy machine adds, far from a second interval.
expect_second_request_after() {
  wait_server request 2
  local gap=$(($(server_time request 2) - $(server_time replied 1)))
  ((gap >= $1 - 200 && gap <= $1 + 10000)) ||
    fail "the second request came $gap ms after the first reply, not $1"
}

# wait_server WHAT COUNT [SECONDS]: waits until the server logged COUNT "WHAT" lines.
wait_server() {
  local what=$1 count=$2 seconds=${3:-$patience}
  wait_until "$seconds" eval '(($(server_count "$what") >= count))' ||
    fail "the server logged $(server_count "$what") '$what' in $seconds s, expected $count: $(cat "$work/server/log" 2>/dev/null)"
}
