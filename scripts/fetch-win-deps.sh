#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows cross-build compiles itself, from Debian's
# source packages (no mingw builds of them exist in Debian), into .deps/win/: brotli (the page's
# decoder), libsodium and zlib (the updater's signature check and archives). Each is the release
# the native build links.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps/win"
mkdir -p "$deps"
need=()
[[ -f "$deps/brotli/c/dec/decode.c" ]] || need+=(brotli)
[[ -f "$deps/libsodium/src/libsodium/include/sodium.h" ]] || need+=(libsodium)
[[ -f "$deps/zlib/inflate.c" ]] || need+=(zlib)
[[ ${#need[@]} -eq 0 ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$work/sources.sources"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work" -o Dir::State::Lists="$work/lists"
          -o Dir::Cache="$work/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
apt-get "${apt_opts[@]}" update -qq

# fetch <source package> <binary package whose version to match> <folder name>: the upstream
# source with Debian's patches applied.
fetch() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  mkdir -p "$work/$1"
  (cd "$work/$1" && apt-get "${apt_opts[@]}" source --download-only "$1=$version" >/dev/null &&
     dpkg-source --no-check -x ./*.dsc tree >/dev/null)
  rm -rf "${deps:?}/$3"
  mv "$work/$1/tree" "$deps/$3"
}
for name in "${need[@]}"; do
  case $name in
    brotli) fetch brotli libbrotli-dev brotli ;;
    libsodium) fetch libsodium libsodium-dev libsodium ;;
    zlib) fetch zlib zlib1g-dev zlib ;;
  esac
done
