#!/usr/bin/env bash
# Every benchmark in one run, one report: the client next to the curl command, 10 000
# transfers in a row, one connection-state query, a run of the real program waiting
# between transfers, and a large settings file.
# Usage: bench/run_all.sh [build-dir]   (a build with tests on, as scripts/test.sh makes)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_http bench_run bench_connection_state bench_settings vesmo >/dev/null
echo "== HTTP client =="
"$build/bench/bench_http"
echo
echo "== One connection-state query =="
"$build/bench/bench_connection_state"
echo
echo "== A run of the program =="
"$build/bench/bench_run" 2>/dev/null
echo
echo "== A large settings file =="
"$build/bench/bench_settings" "$build/app/vesmo"
