#!/usr/bin/env bash
# Builds Vesmo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DVESMO_BUILD_TESTS=OFF >/dev/null
cmake --build build --target vesmo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: start Vesmo from a desktop session (build/app/vesmo)." >&2
  exit 1
fi
exec build/app/vesmo
