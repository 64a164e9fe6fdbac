#!/usr/bin/env bash
# Runs a test program (with its emulator, if any: with_feed_server.sh [wine] program) beside
# feed_server.mjs, with a test certificate authority made here that only the test trusts. The
# program learns the server and the authority from QUORVEX_FEED_* variables; under wine, the
# files are given as Windows paths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
server=""
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# RSA keys: wine's Schannel rejects an ECDSA signature whose r or s has a leading zero byte (about
# one fresh certificate in 128), which failed the Windows run now and then.
ca() {  # ca <name>: a certificate authority
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/$1.key" -out "$dir/$1.pem" \
    -days 2 -subj "/CN=Quorvex test $1" 2>/dev/null
}
ca ca
ca other
# The server's certificate names localhost only, so a request to 127.0.0.1 fails the host check.
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' > "$dir/server.ext"
openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" \
  -subj /CN=localhost 2>/dev/null
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -out "$dir/server.pem" -days 2 -extfile "$dir/server.ext" 2>/dev/null

mkfifo "$dir/ports"
node "$here/feed_server.mjs" "$dir/server.pem" "$dir/server.key" > "$dir/ports" &
server=$!
read -r word http_port https_port < "$dir/ports" || true
[[ $word == ports ]] || { echo "the feed server did not start" >&2; exit 1; }

file_arg() { if [[ $(basename "$1") == wine* ]]; then winepath -w "$2"; else echo "$2"; fi; }
export QUORVEX_FEED_HTTP="http://127.0.0.1:$http_port" QUORVEX_FEED_HTTPS_PORT="$https_port"
QUORVEX_FEED_CA=$(file_arg "$1" "$dir/ca.pem")
QUORVEX_FEED_OTHER_CA=$(file_arg "$1" "$dir/other.pem")
export QUORVEX_FEED_CA QUORVEX_FEED_OTHER_CA
"$@"
