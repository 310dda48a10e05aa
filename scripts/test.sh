#!/usr/bin/env bash
# Builds Vesmo with its tests and runs every one of them; then builds the unit and
# simulation tests again under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them, with the real program once through the traffic scenario; last, the Windows parts
# cross-built with mingw-w64 and their tests run under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

# The sanitizer build leaves out the benchmarks, the fuzz run (it has a sanitizer build
# of its own) and every end-to-end test but the traffic scenario.
cmake -S . -B build-asan -G Ninja -DVESMO_BUILD_TESTS=ON -DVESMO_SANITIZE=ON >/dev/null
cmake --build build-asan
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 600

# The Windows parts, cross-built and run under Wine.
scripts/test-windows.sh
