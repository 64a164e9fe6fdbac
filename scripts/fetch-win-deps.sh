#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows cross-build compiles itself, from Debian's
# source packages (no mingw builds of them exist in Debian), into .deps/win/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps/win"
mkdir -p "$deps"
[[ -f "$deps/brotli/c/dec/decode.c" ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$work/sources.sources"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work" -o Dir::State::Lists="$work/lists"
          -o Dir::Cache="$work/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
apt-get "${apt_opts[@]}" update -qq
# The source of the brotli release the native build links, from the main archive.
version=$(dpkg-query -W -f='${Version}' libbrotli-dev | sed 's/+[a-z].*//')
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "brotli=$version" >/dev/null)
tar -xzf "$work"/brotli_*.orig.tar.gz -C "$work"
rm -rf "$deps/brotli"
mv "$work"/brotli-*/ "$deps/brotli"
