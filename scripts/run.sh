#!/usr/bin/env bash
# Builds Vesmo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# A folder of its own: the test build in build/ keeps its tests and benchmarks.
cmake -S . -B build-run -G Ninja -DVESMO_BUILD_TESTS=OFF >/dev/null
cmake --build build-run --target vesmo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: start Vesmo from a desktop session (build-run/app/vesmo)." >&2
  exit 1
fi
exec build-run/app/vesmo
