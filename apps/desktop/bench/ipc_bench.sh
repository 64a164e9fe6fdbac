#!/usr/bin/env bash
# IPC benchmark: sequential page calls in the program (started by WebKitWebDriver with --automation,
# so the calls come from its own page through __HOST__) beside a bare script-message handler in a
# bare WebKitGTK window (ipc_bare.cpp) and the same bare handler added to the program's own page by
# the preloaded ipc_reply_clock.cpp, hidden and visible, on one Xvfb and session bus with a
# fresh home; both stay up and are measured in turn, the order changing from round to round.
# Prints each run, then the medians over the rounds of each run's median and p99 and their ratios
# to the bare handler, and the unknown command's cost beside set_open_count's and beside the same bare
# handler whose promise the page rejects (a refused call's floor).
#
# Build: cmake -S apps/desktop -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_BENCH=ON
#        -DQUORVEX_BUILD_TESTS=OFF && cmake --build build/bench
# Run:   apps/desktop/bench/ipc_bench.sh build/bench [rounds, default 5] [calls a run, default 2000]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: ipc_bench.sh <build folder> [rounds] [calls]}" && pwd)
rounds=${2:-5} calls=${3:-2000}
# The fake watcher and the X probe belong to the whole-program tests: built with them when the build
# has its tests, else beside the benchmarks.
e2e=$build/tests/e2e
[[ -x $e2e/quorvex_fake_watcher ]] || e2e=$build/bench
quorvex=$build/bin/quorvex-desktop bare=$build/bench/quorvex_ipc_bare watcher=$e2e/quorvex_fake_watcher
x_probe=$e2e/quorvex_x_probe clock=$build/bench/libquorvex_ipc_reply_clock.so
for f in "$quorvex" "$bare" "$watcher" "$x_probe" "$clock"; do
  [[ -e $f ]] || { echo "missing $f (build with -DQUORVEX_BUILD_BENCH=ON)" >&2; exit 1; }
done

if [[ -z ${QUORVEX_IPC_BENCH_INNER:-} ]]; then
  tmp=$(mktemp -d /tmp/quorvex-ipc-bench.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$tmp/displayfd" > "$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -rf "$tmp"' EXIT
  for _ in $(seq 100); do [[ -s $tmp/displayfd ]] && break; sleep 0.1; done
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  DISPLAY=":$(head -n 1 "$tmp/displayfd")" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    QUORVEX_IPC_BENCH_INNER="$tmp" dbus-run-session -- bash "$0" "$@"
  exit $?
fi

tmp=$QUORVEX_IPC_BENCH_INNER
pids=()
trap 'for p in "${pids[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done; wait' EXIT
setsid "$watcher" > "$tmp/watcher.out" 2>&1 &
pids+=($!)
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
# The driver starts the program, which inherits the answer clock from it.
LD_PRELOAD=$clock QUORVEX_BENCH_FLOOR_HANDLER=1 QUORVEX_BENCH_REPLY_LOG=$tmp/quorvex.clock setsid WebKitWebDriver --port="$port" > "$tmp/driver.out" 2>&1 &
pids+=($!)
driver_pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/status" > /dev/null && break; sleep 0.1; done
QUORVEX_BENCH_CLOCK_LIB=$clock QUORVEX_BENCH_DRIVER_PID=$driver_pid node "$here/ipc_bench.mjs" "http://127.0.0.1:$port" "$quorvex" "$bare" "$x_probe" "$tmp" "$rounds" "$calls"
