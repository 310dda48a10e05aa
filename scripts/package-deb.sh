#!/usr/bin/env bash
# Builds the Debian package of Vesmo: build-deb/vesmo_<version>_<arch>.deb, with the
# program in /usr/bin, its menu entry and icon, the AppStream description, the manual page
# and the copyright file. Prints the package's path on its output, and what it builds on
# its error output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package >&2

out=build-deb
build=$out/build
# The layout dpkg-shlibdeps expects: the package's tree in debian/<package>.
root=$out/debian/vesmo
# Built as Debian builds its packages, with its hardening flags (through the compiler cache
# where there is one: it keys each object by these flags too, and the clone's folder,
# which the flags map to ".", makes no difference to the object). An installed program
# keeps its settings in each user's own folder, never beside itself in /usr/bin.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESMO_BUILD_TESTS=OFF \
  -DVESMO_INSTALLED=ON -DVESMO_CCACHE=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --target vesmo menu_icon >&2
rm -rf "$root"
DESTDIR="$PWD/$root" cmake --install "$build" >/dev/null
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/vesmo"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release_date=$(sed -n 's/^VESMO_RELEASE_DATE:INTERNAL=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
doc=$root/usr/share/doc/vesmo

# Debian wants the manual page and the changelog compressed, reproducibly.
gzip -9n "$root/usr/share/man/man1/vesmo.1"
{
  echo "vesmo ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- The Vesmo author <author@example.org>  $(date -R -u -d "$release_date 12:00")"
} | gzip -9n >"$doc/changelog.gz"

# What the program needs of the system's libraries, as dpkg-shlibdeps finds it; it reads
# the source's control file, so it is given a small one.
printf 'Source: vesmo\n\nPackage: vesmo\nArchitecture: any\n' >"$out/debian/control"
mkdir -p "$root/DEBIAN"
libraries=$(cd "$out" && dpkg-shlibdeps -O debian/vesmo/usr/bin/vesmo |
  sed -n 's/^shlibs:Depends=//p')

# Plain GNOME has no notification area for the icon; its AppIndicator extension gives one.
cat >"$root/DEBIAN/control" <<CONTROL
Package: vesmo
Version: $version
Architecture: $arch
Maintainer: The Vesmo author <author@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $libraries, fonts-crosextra-carlito, fonts-liberation
Suggests: gnome-shell-extension-appindicator
Section: net
Priority: optional
Description: keep a dial-up line busy
 Vesmo keeps a dial-up or metered modem line from hanging up when it sees
 no traffic: once started, it fetches one web page over plain HTTP at the
 interval you pick and throws the answer away, until you stop it.
 .
 It lives in a small window and in the notification area, and can start a
 run by itself when a modem connection comes up.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)

package=$out/vesmo_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
