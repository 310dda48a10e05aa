#!/usr/bin/env bash
# Checks the format of the C++ sources, builds Vesmo with its tests and runs every one of
# them: first the unit and simulation tests of the Linux build, of a second build under
# AddressSanitizer and UndefinedBehaviorSanitizer (with the real program once through the
# traffic scenario) and of the Windows parts cross-built with mingw-w64, run under Wine
# (scripts/test-windows.sh); then every scenario of the real program at once: the Linux
# build's, the Debian package checked and run as an ordinary user
# (tests/e2e/package_test.sh), and the Windows build's.
set -euo pipefail
cd "$(dirname "$0")/.."
tests_at_once=${VESMO_TESTS_AT_ONCE:-8}
# phase NAME: the minutes and seconds since the command began, and what comes next.
phase() { printf '== %d:%02d %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$1"; }
phase "Packages"
scripts/install-deps.sh test

# The C++ sources keep the project's format (.clang-format); a file that strays fails here,
# before anything is built.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
  find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "Some C++ files are not formatted as .clang-format asks: run clang-format -i on the" \
    "files named above, then look at the change." >&2
  exit 1
fi

# What runs beside the foreground, each with its output in build/NAME.log and in a process
# group of its own (job control on for a moment), so that the clean-up at exit ends all of
# it; not in a session of its own, where the scheduler would give a build as much processor
# time as the tests, whatever its priority.
mkdir -p build
declare -A background=() background_command=()
trap 'for pid in "${background[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT
start_in_background() {
  local name=$1
  shift
  background_command[$name]=$(printf '%q ' "$@")
  set -m
  "$@" >"build/$name.log" 2>&1 &
  background[$name]=$!
  set +m
}

# The sanitizer build, the Windows build and the Debian package are made beside the first
# build and the tests: those leave the processor idle much of the time (building libcurl
# is mostly one process at a time; the tests mostly wait for windows, servers and timers).
# At the lowest priority, the builds take no processor time from the rest.
build_in_background() {
  local name=$1
  shift
  start_in_background "$name" nice -n 19 "$@"
}
# finish_build NAME: shows what the build printed and stops here if it failed. Once the
# command has nothing else to do but wait for it, a build still going is ended and finished
# here, at the command's own priority (a priority once lowered cannot be raised again
# without root; what it has built already is kept): on a machine busy with other work, the
# lowest priority would all but stop it.
finish_build() {
  local name=$1 status=0
  if kill -0 "${background[$name]}" 2>/dev/null; then
    echo "Finishing the $name build at normal priority (its output follows)"
    kill -TERM -- "-${background[$name]}" 2>/dev/null || true
    wait "${background[$name]}" 2>/dev/null || true
    unset "background[$name]"
    cat "build/$name.log"
    eval "${background_command[$name]#nice -n 19 }" || status=$?
  else
    echo "The $name build (its output follows)"
    wait "${background[$name]}" || status=$?
    unset "background[$name]"
    cat "build/$name.log"
  fi
  if ((status != 0)); then
    echo "The $name build failed." >&2
    exit "$status"
  fi
}
# finish_tests NAME: waits for tests started with start_in_background, shows their report
# and adds NAME to failed when they failed.
failed=()
finish_tests() {
  local name=$1
  echo "== $1 (their report follows)"
  wait "${background[$name]}" || failed+=("$name")
  unset "background[$name]"
  cat "build/$name.log"
}

# The sanitizer build leaves out the benchmarks, the fuzz run (it has a sanitizer build of
# its own) and every end-to-end test but the traffic scenario. The Debian package is built
# as Debian builds its packages.
build_in_background sanitizer bash -c 'cmake -S . -B build-asan -G Ninja -DVESMO_BUILD_TESTS=ON \
  -DVESMO_SANITIZE=ON >/dev/null && cmake --build build-asan'
build_in_background windows scripts/test-windows.sh build
build_in_background package scripts/package-deb.sh

# Line tables are all the debugging information a failing test's backtrace needs; the
# full information took a quarter of the compile time.
phase "The Linux build"
cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build

# First the unit and simulation tests of each build, two at a time: they keep a processor
# busy, and some of them time what the program does, so they have the machine to
# themselves.
phase "The unit and simulation tests of the Linux build"
ctest --test-dir build --output-on-failure --timeout 600 -LE e2e --parallel 2
phase "The sanitizer build's tests (with the traffic scenario)"
finish_build sanitizer
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 600 \
  --parallel 2
phase "The unit and simulation tests of the Windows build, under Wine"
finish_build windows
scripts/test-windows.sh unit

# Then every scenario at once, of both builds and of the installed package: they mostly
# wait (for windows, servers, timers), and each has its own display, bus, Wine prefix and
# network. VESMO_TESTS_AT_ONCE says how many of each build's run at once. The reports of
# the Linux build's and the package's follow the Windows build's.
phase "The scenarios of the Linux build, the Debian package and the Windows build"
finish_build package
deb=$(scripts/package-deb.sh)
start_in_background linux-scenarios ctest --test-dir build --output-on-failure --timeout 600 \
  -L e2e --parallel "$tests_at_once"
start_in_background package-scenario env VESMO_LAYOUT_DUMP="$PWD/build/tests/e2e/vesmo_layout_dump" \
  tests/e2e/package_test.sh "$deb"
VESMO_TESTS_AT_ONCE=$tests_at_once scripts/test-windows.sh scenarios || failed+=(windows)
finish_tests linux-scenarios
finish_tests package-scenario
if ((${#failed[@]} > 0)); then
  echo "Failed: ${failed[*]}" >&2
  exit 1
fi
phase "All tests passed"
