#!/usr/bin/env bash
# Builds Vesmo with its tests and runs every one of them; then the Debian package, checked
# and run as an ordinary user (tests/e2e/package_test.sh); then the unit and simulation
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, with the real program
# once through the traffic scenario; last, the Windows parts cross-built with mingw-w64
# and their tests run under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

# The Debian package, built as Debian builds its packages, checked and run as a user
# who installed it.
deb=$(scripts/package-deb.sh)
tests/e2e/package_test.sh "$deb"

# The sanitizer build leaves out the benchmarks, the fuzz run (it has a sanitizer build
# of its own) and every end-to-end test but the traffic scenario.
cmake -S . -B build-asan -G Ninja -DVESMO_BUILD_TESTS=ON -DVESMO_SANITIZE=ON >/dev/null
cmake --build build-asan
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 600

# The Windows parts, cross-built and run under Wine.
scripts/test-windows.sh
