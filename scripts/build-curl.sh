#!/usr/bin/env bash
# Builds libcurl for the program, static and for plain HTTP only, from Debian's own source
# package of the version this machine has (libcurl4-openssl-dev), for Linux or for 64-bit
# Windows (mingw-w64), and installs it into a folder of its own. Does nothing when that
# folder already holds the same version built by this same script; a new version of the
# system's curl is built afresh at the next call. A build is kept in the user's cache
# folder (${XDG_CACHE_HOME:-~/.cache}/vesmo/curl), under everything it was built from (the
# curl version, the target, this script, the compiler and its flags), so that the next
# clone on this machine copies it instead of building it again; a change of any of them
# builds anew.
# Usage: scripts/build-curl.sh linux|windows [install-folder]
#   (default: build-curl for Linux, build-windows/curl for Windows)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
# Built for size. On Linux also hardened as Debian builds its own packages (stack
# protector, checked string and memory calls): the library reads what a server sends.
case "$target" in
  linux)
    host_options=() default_prefix=build-curl compiler=gcc
    cflags=$(dpkg-buildflags --get CFLAGS | sed -e 's/-O2/-Os/' -e 's/\(^\| \)-g\( \|$\)/ /')
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    ;;
  windows)
    host_options=(--host=x86_64-w64-mingw32) default_prefix=build-windows/curl
    compiler=x86_64-w64-mingw32-gcc
    cflags=-Os cppflags=
    ;;
  *) echo "usage: $0 linux|windows [install-folder]" >&2; exit 2 ;;
esac
prefix=$(realpath -m "${2:-$default_prefix}")

# One build at a time into one folder (two build trees may be configured at once).
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)
# The version, the target, this script's own text, the compiler and the flags: a change of
# any of them builds again.
compiler_version=$("$compiler" --version | head -n 1)
built_as="$version $target $(sha256sum "$0" | cut -c1-16)"
# Debian's flags map this clone's folder to "." (the same library from every clone), so
# the folder itself is no part of what it is built from.
built_as+=" $(printf '%s\n' "$compiler_version" "${cflags//$PWD/.}" "$cppflags" | sha256sum | cut -c1-16)"
# holds_build FOLDER: the folder holds a whole build of exactly these sources and options.
holds_build() {
  [[ -f "$1/.built-as" && "$(cat "$1/.built-as")" == "$built_as" && -f "$1/lib/libcurl.a" ]]
}
if holds_build "$prefix"; then exit 0; fi

# The user's cache folder, when there is one to tell (an absolute path).
cache_root=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
cache=""
if [[ $cache_root == /* ]]; then
  cache="$cache_root/vesmo/curl/$(printf '%s' "$built_as" | sha256sum | cut -c1-32)"
fi
if [[ -n $cache ]] && holds_build "$cache"; then
  echo "libcurl $version for $target: the build kept in $cache"
  rm -rf "$prefix"
  cp -a "$cache" "$prefix"
  exit 0
fi
echo "Building libcurl $version for $target (plain HTTP, static) into $prefix"

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi

# apt-get source needs a source entry; make one from the binary entries this machine
# already uses, in a file of its own. The Linux and the Windows build may get here at
# once: one of them makes the entry and updates the lists, the other waits for it.
exec 8>"$PWD/build-curl-sources.lock"
flock 8
if ! apt-get source --print-uris -qq "curl=$version" >/dev/null 2>&1; then
  entries=$(mktemp)
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$file" >>"$entries"
    echo >>"$entries"
  done
  lists=$(mktemp)
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$lists"
  done
  if [[ -s "$entries" ]]; then
    "${sudo[@]}" install -m 644 "$entries" /etc/apt/sources.list.d/vesmo-source.sources
  fi
  if [[ -s "$lists" ]]; then
    "${sudo[@]}" install -m 644 "$lists" /etc/apt/sources.list.d/vesmo-source.list
  fi
  rm -f "$entries" "$lists"
  "${sudo[@]}" apt-get update -qq
fi
flock -u 8

work="$prefix.src"
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -qq "curl=$version" >/dev/null)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n 1)

# Only what one plain HTTP/1.1 transfer needs; everything else is left out: TLS, every
# other protocol, proxies, authentication, cookies, compression, HTTP/2, IDN, the public
# suffix list, and the parts of the library interface the program does not call (forms,
# dates, the progress meter, the wake-up pair, verbose texts; errors still name their
# cause). The same options serve both systems (those naming the other system's libraries
# change nothing).
build="$work/build"
mkdir -p "$build"
cd "$build"
# No library of this machine may slip in through pkg-config.
mkdir -p "$work/no-pkgconfig"
PKG_CONFIG_LIBDIR="$work/no-pkgconfig" "$source_dir/configure" "${host_options[@]}" \
  --prefix="$prefix" --enable-static --disable-shared \
  --disable-dependency-tracking --disable-silent-rules \
  --enable-http --disable-ftp --disable-file --disable-ldap --disable-ldaps \
  --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
  --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
  --disable-proxy --disable-cookies --disable-manual \
  --disable-http-auth --disable-ntlm --disable-ntlm-wb \
  --disable-doh --disable-alt-svc --disable-hsts --disable-headers-api \
  --disable-netrc --disable-unix-sockets --disable-websockets --disable-sspi \
  --disable-crypto-auth --disable-tls-srp \
  --disable-mime --disable-dateparse --disable-progress-meter --disable-get-easy-options \
  --disable-socketpair --disable-dnsshuffle --disable-verbose \
  --without-ssl --without-schannel --without-zlib --without-brotli --without-zstd \
  --without-libidn2 --without-winidn --without-libpsl --without-librtmp \
  --without-libssh --without-libssh2 --without-nghttp2 --without-ngtcp2 \
  --without-nghttp3 --without-quiche --without-msh3 --without-libgsasl --without-gssapi \
  CFLAGS="$cflags" CPPFLAGS="$cppflags" \
  >configure.log
make -C lib -j"$(nproc)" >make.log
make -C lib install >/dev/null
make -C include install >/dev/null
echo "$built_as" >"$prefix/.built-as"
rm -rf "$work"

# Kept for the next clone: copied whole under a name of its own, then renamed into place,
# so that a copy cut short is never taken for a build.
if [[ -n $cache ]]; then
  mkdir -p "$(dirname "$cache")"
  kept=$(mktemp -d "$cache.new-XXXXXX")
  cp -a "$prefix/." "$kept/"
  mv -T "$kept" "$cache" 2>/dev/null || rm -rf "$kept"
fi
