#!/usr/bin/env bash
# Builds the Windows program: build-windows-run/app/vesmo.exe, one self-contained file
# (no DLL needed beside it) for 64-bit Windows, cross-built with mingw-w64 and libcurl
# built from Debian's own sources, and build-windows-run/vesmo-setup.exe, the setup
# program that installs it for the current user (made with NSIS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
scripts/build-curl.sh windows build-windows/curl
cmake -S . -B build-windows-run -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DVESMO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DVESMO_WINDOWS_CURL_DIR="$PWD/build-windows/curl" >/dev/null
cmake --build build-windows-run --target vesmo vesmo_setup
echo "Built: build-windows-run/app/vesmo.exe and build-windows-run/vesmo-setup.exe"
