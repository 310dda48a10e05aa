#!/usr/bin/env bash
# Checks the format of the C++ sources, builds Vesmo with its tests and runs every one of
# them; then the Debian package, checked and run as an ordinary user
# (tests/e2e/package_test.sh); then the unit and simulation
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, with the real program
# once through the traffic scenario; last, the Windows parts cross-built with mingw-w64
# and their tests run under Wine (scripts/test-windows.sh).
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

# The sanitizer build and the Windows build are made beside this first build and the
# tests below: those leave the processor idle much of the time (building libcurl is mostly
# one process at a time; the tests mostly wait for windows, servers and timers). At the
# lowest priority, the builds take no processor time from the rest. Once the command has
# nothing else to do but wait for one, that build goes on at the command's own priority:
# on a machine busy with other work, the lowest priority would all but stop it.
mkdir -p build
declare -A background=() background_command=()
trap 'for pid in "${background[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT
# build_in_background NAME COMMAND...: output in build/NAME.log. In a process group of its
# own (job control on for a moment), so that the clean-up at exit ends its compilers too;
# not in a session of its own, where the scheduler would give it as much processor time as
# the tests, whatever its priority.
build_in_background() {
  local name=$1
  shift
  background_command[$name]=$(printf '%q ' "$@")
  set -m
  nice -n 19 "$@" >"build/$name.log" 2>&1 &
  background[$name]=$!
  set +m
}
# finish_background NAME: shows what the build printed and stops here if it failed. A build
# still going is ended and then finished here, in the foreground: a priority once lowered
# cannot be raised again without root, and what it has built already is kept.
finish_background() {
  local name=$1 status=0
  if kill -0 "${background[$name]}" 2>/dev/null; then
    echo "Finishing the $name build at normal priority (its output follows)"
    kill -TERM -- "-${background[$name]}" 2>/dev/null || true
    wait "${background[$name]}" 2>/dev/null || true
    unset "background[$name]"
    cat "build/$name.log"
    eval "${background_command[$name]}" || status=$?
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
# The sanitizer build leaves out the benchmarks, the fuzz run (it has a sanitizer build of
# its own) and every end-to-end test but the traffic scenario.
build_in_background sanitizer bash -c 'cmake -S . -B build-asan -G Ninja -DVESMO_BUILD_TESTS=ON \
  -DVESMO_SANITIZE=ON >/dev/null && cmake --build build-asan'
build_in_background windows scripts/test-windows.sh build

phase "The Linux build"
cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=ON >/dev/null
cmake --build build

# The unit and simulation tests, two at a time (they keep a processor busy, and some of
# them time what the program does). Then the scenarios of the real program, several at
# once, more than there are processors: they mostly wait (for windows, servers, timers),
# and each has its own display, bus and network. VESMO_TESTS_AT_ONCE says how many.
phase "The unit and simulation tests of the Linux build"
ctest --test-dir build --output-on-failure --timeout 600 -LE e2e --parallel 2
phase "The scenarios of the Linux build"
ctest --test-dir build --output-on-failure --timeout 600 -L e2e --parallel "$tests_at_once"

# The Debian package, built as Debian builds its packages, checked and run as a user
# who installed it.
phase "The Debian package"
deb=$(scripts/package-deb.sh)
tests/e2e/package_test.sh "$deb"

phase "The sanitizer build's tests"
finish_background sanitizer
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 600 \
  --parallel 2

# The Windows parts, run under Wine.
phase "The Windows build's tests"
finish_background windows
VESMO_TESTS_AT_ONCE=$tests_at_once scripts/test-windows.sh
phase "All tests passed"
