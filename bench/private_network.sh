#!/usr/bin/env bash
# Runs a command in a private network (loopback only) where the traffic host is looked up
# through the hosts file and answered by a page server on 127.0.0.1:80, which logs what it
# sees into LOG-DIR (one request-N file per connection). Nothing leaves the machine.
# Usage: private_network.sh BUILD-DIR LOG-DIR COMMAND [ARGS...]   (as root)
set -euo pipefail
if [[ "${VESMO_BENCH_INSIDE:-}" != 1 ]]; then
  exec env VESMO_BENCH_INSIDE=1 unshare --net --mount "$0" "$@"
fi
build=$(realpath "$1")
log_dir=$(realpath "$2")
shift 2
traffic_host=www.msn.com  # the host of the program's traffic address
hosts=$(mktemp)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  rm -f "$hosts"
}
trap cleanup EXIT
printf '127.0.0.1 %s\n' "$traffic_host" >"$hosts"
ip link set lo up
mount --bind "$hosts" /etc/hosts
"$build/tests/e2e/traffic_server" 80 "$log_dir" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do [[ -s "$log_dir/events" ]] && break; sleep 0.1; done
[[ -s "$log_dir/events" ]] || { echo "private_network: no page server" >&2; exit 1; }
"$@"
