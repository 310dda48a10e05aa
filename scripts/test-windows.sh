#!/usr/bin/env bash
# Cross-builds the Windows parts (the model, the simulation, the handlers, the platform
# services, the HTTP client, the windows) with mingw-w64, with their unit and simulation
# tests and GoogleTest built from its sources, and runs the tests under Wine, in a Wine
# prefix of their own that is removed afterwards: headless, but for the tests of the real
# windows (labelled "display"), which get an X server and a window manager of their own.
# libcurl for Windows is built first, once.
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
ctest --test-dir build-windows --output-on-failure --timeout 600 -LE "display|e2e"

# The tests of the real windows: a private X display and a window manager (without one,
# Wine waits seconds for every window it hides). The Wine server of the headless tests goes
# first, so that the windows go to this display.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
display_file="$prefix.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$prefix" "$display_file"' EXIT
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
openbox >/dev/null 2>&1 &
window_manager=$!
sleep 1
status=0
ctest --test-dir build-windows --output-on-failure --timeout 600 -L display || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
kill "$window_manager" 2>/dev/null || true

# The real vesmo.exe end to end: it makes its own display, Wine prefix and private network.
ctest --test-dir build-windows --output-on-failure --timeout 600 -L e2e || status=$?
exit "$status"
