#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows cross-build compiles itself, from Debian's
# source packages (no mingw builds of them exist in Debian), into .deps/win/: brotli (the page's
# decoder), libsodium and zlib (the updater's signature check and archives). Each is the release
# the native build links. libcurl (the updater's HTTP client) is built here once, with its own
# CMake build and the system's TLS (Schannel), and installed into .deps/win/curl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps/win"
mkdir -p "$deps"
need=()
[[ -f "$deps/brotli/c/dec/decode.c" ]] || need+=(brotli)
[[ -f "$deps/libsodium/src/libsodium/include/sodium.h" ]] || need+=(libsodium)
[[ -f "$deps/zlib/inflate.c" ]] || need+=(zlib)
[[ -f "$deps/curl/lib/libcurl.a" ]] || need+=(curl)
[[ ${#need[@]} -eq 0 ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$work/sources.sources"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work" -o Dir::State::Lists="$work/lists"
          -o Dir::Cache="$work/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
apt-get "${apt_opts[@]}" update -qq

# unpack <source package> <binary package whose version to match>: the upstream source with
# Debian's patches applied, in $work/<source package>/tree.
unpack() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  mkdir -p "$work/$1"
  (cd "$work/$1" && apt-get "${apt_opts[@]}" source --download-only "$1=$version" >/dev/null &&
     dpkg-source --no-check -x ./*.dsc tree >/dev/null)
}
# fetch <source package> <binary package> <folder name>: the source, kept in .deps/win.
fetch() {
  unpack "$1" "$2"
  rm -rf "${deps:?}/$3"
  mv "$work/$1/tree" "$deps/$3"
}
# HTTP and HTTPS only, TLS through Schannel with the system's trust store; no other TLS library,
# no compression, IDN, HTTP/2 or SSH, and no built-in CA bundle path.
build_curl() {
  unpack curl libcurl4-openssl-dev
  rm -rf "${deps:?}/curl"
  cmake -S "$work/curl/tree" -B "$work/curl/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/apps/desktop/cmake/mingw-w64-posix.cmake" -DCMAKE_INSTALL_PREFIX="$deps/curl" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DENABLE_UNICODE=ON -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >/dev/null
  cmake --build "$work/curl/build" -j "$(nproc)" >/dev/null
  cmake --install "$work/curl/build" >/dev/null
}
for name in "${need[@]}"; do
  case $name in
    brotli) fetch brotli libbrotli-dev brotli ;;
    libsodium) fetch libsodium libsodium-dev libsodium ;;
    zlib) fetch zlib zlib1g-dev zlib ;;
    curl) build_curl ;;
  esac
done
