#!/usr/bin/env bash
# Builds libcurl for 64-bit Windows (mingw-w64, static, plain HTTP only) from Debian's own
# source package of the version the Linux build links, and installs it under a folder of
# the build tree. Does nothing when that folder already holds the same version.
# Usage: scripts/build-curl-windows.sh [install-folder]   (default: build-windows/curl)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-build-windows/curl}")
host=x86_64-w64-mingw32

version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)
# The version and this script's own text: a change of options builds again.
built_as="$version $(sha256sum "$0" | cut -c1-16)"
stamp="$prefix/.built-as"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$built_as" && -f "$prefix/lib/libcurl.a" ]]; then
  exit 0
fi

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi

# apt-get source needs a source entry; make one from the binary entries this machine
# already uses, in a file of its own.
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

work="$prefix.src"
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -qq "curl=$version" >/dev/null)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n 1)

# Only what one plain HTTP/1.1 transfer needs; everything else is left out.
build="$work/build"
mkdir -p "$build"
cd "$build"
# No library of this machine may slip in through pkg-config.
mkdir -p "$work/no-pkgconfig"
PKG_CONFIG_LIBDIR="$work/no-pkgconfig" "$source_dir/configure" --host="$host" --prefix="$prefix" \
  --enable-static --disable-shared \
  --disable-dependency-tracking --disable-silent-rules \
  --enable-http --disable-ftp --disable-file --disable-ldap --disable-ldaps \
  --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
  --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
  --disable-proxy --disable-cookies --disable-manual \
  --disable-ntlm --disable-ntlm-wb \
  --disable-doh --disable-alt-svc --disable-hsts --disable-headers-api \
  --disable-netrc --disable-unix-sockets --disable-websockets --disable-sspi \
  --disable-crypto-auth --disable-tls-srp \
  --without-ssl --without-schannel --without-zlib --without-brotli --without-zstd \
  --without-libidn2 --without-winidn --without-libpsl --without-librtmp \
  --without-libssh --without-libssh2 --without-nghttp2 --without-ngtcp2 \
  --without-nghttp3 --without-quiche --without-msh3 --without-libgsasl \
  >configure.log
make -C lib -j"$(nproc)" >make.log
make -C lib install >/dev/null
make -C include install >/dev/null
echo "$built_as" >"$stamp"
rm -rf "$work"
