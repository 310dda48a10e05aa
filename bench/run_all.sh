#!/usr/bin/env bash
# Every benchmark in one run, one report: the client next to the curl command, 10 000
# transfers in a row, one connection-state query, a run of the program waiting between
# transfers, what one transfer costs with its name looked up through the hosts file, the
# real program's start-up and a run of it under a private X server, each measured from
# outside beside a bare Qt window, the Windows build under Wine when it has been built, and
# a large settings file (about twelve minutes in all).
# Several copies may run at once: each keeps to its own folders, display and network.
# Usage: bench/run_all.sh [build-dir]   (a build with tests on, as scripts/test.sh makes)
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
cmake --build "$build" --target bench_http bench_run bench_connection_state bench_settings \
  bench_bare_window bench_spawn_rusage vesmo traffic_server >/dev/null
echo "== HTTP client =="
"$build/bench/bench_http"
echo
echo "== One connection-state query =="
"$build/bench/bench_connection_state"
echo
if ((EUID == 0)) && unshare --net --mount true 2>/dev/null; then
  echo "== A run of the program, its name looked up through the hosts file =="
  log=$(mktemp -d)
  trap 'rm -rf "$log"' EXIT
  "$here/private_network.sh" "$build" "$log" "$build/bench/bench_run" 65 http://www.msn.com/ \
    2>/dev/null
else
  echo "== A run of the program (loopback address; a private network needs root) =="
  "$build/bench/bench_run" 2>/dev/null
fi
echo
echo "== Start-up of the real program under Xvfb, beside a bare Qt window =="
"$here/startup.sh" "$build" 7
echo
echo "== A run of the real program under Xvfb =="
"$here/real_program.sh" "$build" 120
echo
if [[ -x build-windows/app/vesmo.exe && -x build-windows/tests/e2e/traffic_server ]]; then
  echo "== The Windows build under Wine =="
  "$here/windows_program.sh" build-windows/app/vesmo.exe build-windows/tests/e2e/traffic_server 60
  echo
fi
echo "== A large settings file =="
"$build/bench/bench_settings" "$build/app/vesmo"
