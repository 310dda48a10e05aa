#!/usr/bin/env bash
# Cross-builds the Windows parts (the model, the simulation, the handlers, the platform
# services, the HTTP client) with mingw-w64, with their unit and simulation tests and
# GoogleTest built from its sources, and runs the tests under Wine: headless, in a Wine
# prefix of their own that is removed afterwards. libcurl for Windows is built first, once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build-curl-windows.sh build-windows/curl
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DVESMO_BUILD_TESTS=ON >/dev/null
cmake --build build-windows

prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# The first start makes the prefix; it is not part of any test's time.
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
ctest --test-dir build-windows --output-on-failure --timeout 600
