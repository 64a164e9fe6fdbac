#!/usr/bin/env bash
# Builds and starts Quorvex on this machine: installs the Debian packages, builds the page and the
# host, starts the stand-ins for the hosted backend and the relay (with the demo account) when they
# are there, and runs the program until it quits. Without a display it starts Xvfb and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
# Native npm modules build against the installed Node's own headers; nothing is downloaded for them.
if [[ -f /usr/include/node/node.h ]]; then export npm_config_nodedir=/usr; fi

echo "== building the page"
if [[ ! -d apps/mobile/node_modules ]]; then (cd apps/mobile && npm ci --no-audit --no-fund); fi
(cd apps/mobile && npm run build:web)

echo "== building the host"
cmake -S apps/desktop -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/native --target quorvex-desktop
program=$root/build/native/bin/quorvex-desktop

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

if [[ -f tools/standins/bin/start.mjs ]]; then
  echo "== starting the stand-ins (demo account demo@quorvex.test)"
  if [[ ! -d tools/standins/node_modules ]]; then npm ci --prefix tools/standins --no-audit --no-fund; fi
  log=$(mktemp /tmp/quorvex-standins.XXXXXX.log)
  node tools/standins/bin/start.mjs --demo > "$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$log"; echo "the stand-ins did not start" >&2; exit 1; }
    sleep 0.1
  done
  grep '^ready ' "$log" || { cat "$log"; echo "the stand-ins did not get ready" >&2; exit 1; }
  echo "   stand-in log (one-time codes appear here): $log"
fi

if [[ -z ${DISPLAY:-} ]]; then
  echo "== no DISPLAY: starting Xvfb (the window is not visible on any screen)"
  displayfd=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$displayfd" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [[ -s $displayfd ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$displayfd")"
  rm -f "$displayfd"
  echo "   DISPLAY=$DISPLAY"
fi

echo "== starting $program"
code=0
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session > /dev/null; then
  NO_AT_BRIDGE=1 dbus-run-session -- "$program" || code=$?
else
  "$program" || code=$?
fi
echo "== Quorvex ended with exit code $code"
exit "$code"
