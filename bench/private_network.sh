#!/usr/bin/env bash
# Runs a command in a private network (loopback only) where the traffic host is looked up
# through the hosts file and answered by a page server on 127.0.0.1:80, which logs what it
# sees into LOG-DIR (one request-N file per connection), set up as the end-to-end tests
# set up theirs. Nothing leaves the machine.
# Usage: private_network.sh BUILD-DIR LOG-DIR COMMAND [ARGS...]   (as root)
set -euo pipefail
if [[ "${VESMO_BENCH_INSIDE:-}" != 1 ]]; then
  exec env VESMO_BENCH_INSIDE=1 unshare --net --mount "$0" "$@"
fi
server=$(realpath "$1")/tests/e2e/traffic_server
log_dir=$(realpath "$2")
shift 2
for part in processes network; do source "$(dirname "$0")/../tests/e2e/lib/$part.sh"; done
start_work
serve_traffic_host "$log_dir" >/dev/null || { echo "private_network: no page server" >&2; exit 1; }
end_at_exit "$server_pid"
"$@"
