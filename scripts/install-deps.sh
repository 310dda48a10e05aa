#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing Vesmo needs, when missing.
# Usage: scripts/install-deps.sh run|test|windows|package
set -euo pipefail

# libcurl is built from Debian's source package of the version libcurl4-openssl-dev has
# (scripts/build-curl.sh): dpkg-dev unpacks it, make builds it.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libcurl4-openssl-dev dpkg-dev make
  fonts-crosextra-carlito fonts-liberation
  xdg-utils
)
test_packages=(
  ccache clang-format libgtest-dev
  clang libclang-rt-14-dev
  util-linux mount iproute2 acl
  desktop-file-utils libglib2.0-bin
  xvfb xdotool wmctrl x11-utils imagemagick trayer openbox inotify-tools
  weston qt6-wayland dbus-daemon dbus-bin
  at-spi2-core python3-pyatspi
  curl
  g++-mingw-w64-x86-64-posix wine64 googletest
  nsis
)

# The Windows program, cross-built: the compilers, what builds libcurl from Debian's
# source package of the version the system has, and what makes the setup program.
windows_packages=(
  cmake ninja-build g++ libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix dpkg-dev make nsis
)

# The Debian package: what builds it and what checks it.
package_packages=(
  dpkg-dev lintian desktop-file-utils appstream
)

case "${1:-run}" in
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${package_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  *) packages=("${run_packages[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then exit 0; fi

echo "Installing: ${missing[*]}"
sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
