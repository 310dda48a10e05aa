#!/usr/bin/env bash
# Cross-builds the Windows parts (the model, the simulation, the handlers, the platform
# services, the HTTP client, the windows) with mingw-w64, with their unit and simulation
# tests and GoogleTest built from its sources, and runs the tests under Wine, each in a Wine
# prefix of its own that is removed afterwards: the unit and simulation tests headless, two
# at a time; then the tests of the real windows (labelled "display"), which get an X server
# and a window manager of their own, beside the scenarios of the real vesmo.exe (labelled
# "e2e"), several at once. libcurl for Windows is built first, once.
# Usage: scripts/test-windows.sh [build|unit|scenarios]
#   build      only builds
#   unit       builds, then runs the headless tests
#   scenarios  builds, then runs the tests of the real windows and the scenarios
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
case $what in
  build | all | unit | scenarios) ;;
  *) echo "usage: $0 [build|unit|scenarios]" >&2; exit 2 ;;
esac
scripts/install-deps.sh test
scripts/build-curl.sh windows build-windows/curl
# Built as the program is released (no debugging information, which only makes the
# cross-build slower: nothing reads it under Wine).
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DVESMO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows
[[ $what == build ]] && exit 0

# The end-to-end tests' helpers for the Wine prefix and its server and for the display, in
# a scratch folder that holds the prefix.
for part in processes display wine; do source "tests/e2e/lib/$part.sh"; done
start_work
find_wine
unset DISPLAY WAYLAND_DISPLAY
status=0
if [[ $what == all || $what == unit ]]; then
  # The headless tests in one prefix (a copy of the one kept for this Wine: see wine.sh),
  # whose server stays up while they run, in this network (the tests' servers are on
  # 127.0.0.1).
  prepare_wine
  keep_wine_server
  ctest --test-dir build-windows --output-on-failure --timeout 600 -LE "display|e2e" --parallel 2 ||
    status=$?
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  [[ $what == unit ]] && exit "$status"
fi

# The real vesmo.exe end to end, several scenarios at once: each makes its own display,
# Wine prefix and private network, and mostly waits. They run beside the tests of the real
# windows, which only wait for windows; their report follows those tests' reports.
ctest --test-dir build-windows --output-on-failure --timeout 600 -L e2e \
  --parallel "${VESMO_TESTS_AT_ONCE:-8}" >"$work/scenarios.log" 2>&1 &
scenarios_pid=$!
end_at_exit "$scenarios_pid"

# The tests of the real windows, in a prefix of their own: a private X display and a window
# manager (without one, Wine waits seconds for every window it hides). One at a time: they
# share the display.
rm -rf "$WINEPREFIX"
prepare_wine
start_display
start_wm
ctest --test-dir build-windows --output-on-failure --timeout 600 -L display || status=$?

# The real windows again with the prefix at 150 % and 200 % display scaling (its
# LogPixels), on a screen large enough for the scaled windows: each window against its
# model at the window's DPI, every caption wholly visible.
stop_display
screen_size=2048x1536 start_display
start_wm
for dpi in 144 192; do
  "$wineserver" -w 2>/dev/null || true  # the last run's server is gone first
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$dpi" /f >/dev/null 2>&1
  "$wineserver" -w 2>/dev/null || true
  echo "The real windows at $dpi DPI:"
  VESMO_TEST_DPI=$dpi "$wine" build-windows/tests/ui/ui_win32_tests.exe \
    --gtest_filter='ProgramWindowsTest.*' --gtest_brief=1 || status=$?
done
"$wineserver" -k 2>/dev/null || true

echo "The scenarios of the real vesmo.exe:"
scenarios_status=0
wait "$scenarios_pid" || scenarios_status=$?
cat "$work/scenarios.log"
((scenarios_status == 0)) || status=$scenarios_status
exit "$status"
