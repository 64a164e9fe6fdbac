#!/usr/bin/env bash
# The reg stand-in against a real desktop database: the claude protocol key exists exactly while
# a desktop entry handles x-scheme-handler/claude.
set -euo pipefail
reg=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=$home/none
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$XDG_DATA_DIRS"

if "$reg" query 'HKCR\claude\shell\open\command' >/dev/null 2>&1; then
  echo "found a claude handler on an empty desktop"; exit 1
fi

cat > "$XDG_DATA_HOME/applications/claude-fixture.desktop" <<'DESKTOP'
[Desktop Entry]
Type=Application
Name=Claude fixture
Exec=true %u
MimeType=x-scheme-handler/claude;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/claude=claude-fixture.desktop\n' > "$XDG_CONFIG_HOME/mimeapps.list"

out=$("$reg" query 'HKCR\claude\shell\open\command')
grep -q 'REG_SZ    true %u' <<<"$out" || { echo "unexpected output: $out"; exit 1; }

if "$reg" query 'HKCU\Software\Other' 2>/dev/null; then echo "answered an unknown key"; exit 1; fi
echo ok
