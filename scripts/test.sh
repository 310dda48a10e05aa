#!/usr/bin/env bash
# Builds Vesmo with its tests and runs every one of them; then the Debian package, checked
# and run as an ordinary user (tests/e2e/package_test.sh); then the unit and simulation
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, with the real program
# once through the traffic scenario; last, the Windows parts cross-built with mingw-w64
# and their tests run under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

# The sanitizer build and the Windows build are made beside this first build and the
# tests below: those leave the processor idle much of the time (building libcurl is mostly
# one process at a time; the tests mostly wait for windows, servers and timers). At the
# lowest priority, the builds take no processor time from the rest.
mkdir -p build
declare -A background=()
trap 'for pid in "${background[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT
# build_in_background NAME COMMAND...: output in build/NAME.log. In a process group of its
# own (job control on for a moment), so that the clean-up at exit ends its compilers too;
# not in a session of its own, where the scheduler would give it as much processor time as
# the tests, whatever its priority.
build_in_background() {
  local name=$1
  shift
  set -m
  nice -n 19 "$@" >"build/$name.log" 2>&1 &
  background[$name]=$!
  set +m
}
# finish_background NAME: waits for it, shows what it printed, and stops here if it failed.
finish_background() {
  local status=0
  echo "Waiting for the $1 build (its output follows)"
  wait "${background[$1]}" || status=$?
  unset "background[$1]"
  cat "build/$1.log"
  if ((status != 0)); then
    echo "The $1 build failed." >&2
    exit "$status"
  fi
}
# The sanitizer build leaves out the benchmarks, the fuzz run (it has a sanitizer build of
# its own) and every end-to-end test but the traffic scenario.
build_in_background sanitizer bash -c 'cmake -S . -B build-asan -G Ninja -DVESMO_BUILD_TESTS=ON \
  -DVESMO_SANITIZE=ON >/dev/null && cmake --build build-asan'
build_in_background windows scripts/test-windows.sh build

cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=ON >/dev/null
cmake --build build

ctest --test-dir build --output-on-failure --timeout 600

# The Debian package, built as Debian builds its packages, checked and run as a user
# who installed it.
deb=$(scripts/package-deb.sh)
tests/e2e/package_test.sh "$deb"

finish_background sanitizer
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 600

# The Windows parts, run under Wine.
finish_background windows
scripts/test-windows.sh
