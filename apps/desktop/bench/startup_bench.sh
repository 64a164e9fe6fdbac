#!/usr/bin/env bash
# Start-up benchmark: the program beside a bare WebKitGTK window (bare_window.cpp) that shows the
# same embedded page from the same custom scheme, served as a floor is (bare_scheme.cpp: one-shot
# decompression on the main loop, answered at once). Each start runs on its own Xvfb and session bus
# with fresh home and data folders (a cold start, as at login), alternating the two programs; the
# probe (startup_probe.cpp) measures the time from the process start until the screen first shows
# the drawn page, and the resident memory of the program and its web processes after 10 s idle
# (RSS summed over the processes; PSS, which counts shared pages once, beside it). Then it asks the
# window to close, as a window manager would (both programs hide their window on a close request,
# with gtk_widget_hide), waits 2 s (and until 40 s after the start, past the program's first update
# check) and measures the CPU time (user + system, each thread's from /proc) of the program and its
# web processes over 20 s of idling hidden. The preloaded scheme clock (scheme_clock.cpp) times each
# request of the app's scheme in the program's own process, from the call of its handler until it
# is answered; a start's requests are summed, and the two large scripts shown apart.
# Prints the load average before and after and with each run, each run, the medians and their ratio
# (program / bare window).
#
# Build: cmake -S apps/desktop -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_BENCH=ON
#        -DQUORVEX_BUILD_TESTS=OFF && cmake --build build/bench
# Run:   apps/desktop/bench/startup_bench.sh build/bench [runs, default 7]
set -euo pipefail
build=$(cd "${1:?usage: startup_bench.sh <build folder> [runs]}" && pwd)
runs=${2:-7}
idle=10 hidden=20
# The fake watcher belongs to the whole-program tests: built with them when the build has its tests,
# else beside the benchmarks.
watcher=$build/tests/e2e/quorvex_fake_watcher
[[ -x $watcher ]] || watcher=$build/bench/quorvex_fake_watcher
quorvex=$build/bin/quorvex-desktop bare=$build/bench/quorvex_bare_window probe=$build/bench/quorvex_startup_probe
clock=$build/bench/libquorvex_scheme_clock.so
for f in "$quorvex" "$bare" "$probe" "$watcher" "$clock"; do
  [[ -x $f ]] || { echo "missing $f (build with -DQUORVEX_BUILD_BENCH=ON)" >&2; exit 1; }
done

# measure <program>: one cold start; prints "<first render ms> <rss KiB> <pss KiB> <hidden CPU ms>
# <scheme requests ms> <shared bundle ms> <entry bundle ms> <scheme requests>".
measure() {
  local tmp xvfb_pid display out
  tmp=$(mktemp -d /tmp/quorvex-bench.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$tmp/displayfd" > "$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $tmp/displayfd ]] && break; sleep 0.1; done
  display=$(head -n 1 "$tmp/displayfd")
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  # The run is a session of its own, ended as a whole afterwards: the accessibility bus that the web
  # process starts on the session bus outlives that bus, holding whatever it inherited.
  setsid env DISPLAY=":$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    dbus-run-session -- bash -c '
      "$1" > /dev/null 2>&1 & watcher=$!
      sleep 0.3
      "${@:2}"; code=$?
      kill $watcher
      exit $code' _ "$watcher" "$probe" "$idle" "$hidden" \
    env LD_PRELOAD="$clock" QUORVEX_BENCH_SCHEME_LOG="$tmp/scheme.log" "$1" > "$tmp/out" 2> "$tmp/err" &
  local session=$! code=0
  wait "$session" || code=$?
  kill -KILL -- "-$session" 2>/dev/null || true
  if ((code != 0)); then
    echo "run of $1 failed: $(cat "$tmp/err")" >&2
    kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; rm -rf "$tmp"; exit 1
  fi
  out=$(cat "$tmp/out")
  kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true
  local scheme
  scheme=$(awk '{all += $1; n++} $2 ~ /\/__common-[^\/]*\.js$/ {shared += $1} $2 ~ /\/entry-[^\/]*\.js$/ {entry += $1}
    END {printf "%.3f %.3f %.3f %d", all / 1000, shared / 1000, entry / 1000, n}' "$tmp/scheme.log" 2>/dev/null ||
    echo "0 0 0 0")
  rm -rf "$tmp"
  awk -v scheme="$scheme" '/^first_render_ms/ {ms = $2} /^rss_kib/ {rss = $2} /^pss_kib/ {pss = $2}
    /^hidden_cpu_ms/ {cpu = $2} END {print ms, rss, pss, cpu, scheme}' <<<"$out"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
declare -A results  # "<program> <measure>" -> the runs' values, one per line
declare -A round    # <program> -> its scheme requests' sum in this round
for ((i = 1; i <= runs; i++)); do
  for name in quorvex bare; do
    program=$quorvex
    [[ $name == bare ]] && program=$bare
    read -r ms rss pss cpu scheme shared entry requests < <(measure "$program")
    results[$name ms]+="$ms"$'\n' results[$name rss]+="$rss"$'\n' results[$name pss]+="$pss"$'\n'
    results[$name cpu]+="$cpu"$'\n' results[$name scheme]+="$scheme"$'\n'
    results[$name shared]+="$shared"$'\n' results[$name entry]+="$entry"$'\n'
    printf 'run %d  %-8s first render %5d ms  rss %4d MiB  pss %4d MiB  hidden cpu %4d ms  scheme %2d requests %6.2f ms (shared %5.2f, entry %5.2f)  load %s\n' \
      "$i" "$name" "$ms" $((rss / 1024)) $((pss / 1024)) "$cpu" "$requests" "$scheme" "$shared" "$entry" \
      "$(cut -d ' ' -f 1 /proc/loadavg)"
    round[$name]=$scheme
  done
  # The two starts of a round see the same machine: their ratio is the steadier figure.
  results[ratio scheme]+="$(awk -v a="${round[quorvex]}" -v b="${round[bare]}" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}')"$'\n'
  printf 'run %d  scheme requests, quorvex / bare window: %s\n' "$i" "$(printf '%s' "${results[ratio scheme]}" | tail -n 1)"
done

echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
m() { printf '%s' "${results[$1 $2]}" | median; }
echo
echo "medians of $runs runs              quorvex   bare window   ratio"
awk -v a="$(m quorvex ms)" -v b="$(m bare ms)" \
  'BEGIN {printf "start to first render          %6.0f ms     %6.0f ms   %.2f\n", a, b, a / b}'
awk -v a="$(m quorvex rss)" -v b="$(m bare rss)" -v s=$idle \
  'BEGIN {printf "RSS after %d s idle (summed)   %6.0f MiB    %6.0f MiB   %.2f\n", s, a / 1024, b / 1024, a / b}'
awk -v a="$(m quorvex pss)" -v b="$(m bare pss)" -v s=$idle \
  'BEGIN {printf "PSS after %d s idle            %6.0f MiB    %6.0f MiB   %.2f\n", s, a / 1024, b / 1024, a / b}'
awk -v a="$(m quorvex cpu)" -v b="$(m bare cpu)" -v s=$hidden \
  'BEGIN {printf "CPU over %d s idle hidden      %6.0f ms     %6.0f ms   %.2f\n", s, a, b, (b > 0) ? a / b : 0}'
for row in "scheme:scheme requests, summed" "shared:  the shared bundle" "entry:  the entry bundle"; do
  awk -v a="$(m quorvex "${row%%:*}")" -v b="$(m bare "${row%%:*}")" -v what="${row#*:}" \
    'BEGIN {printf "%-30s %6.2f ms     %6.2f ms   %.2f\n", what, a, b, (b > 0) ? a / b : 0}'
done
echo "scheme requests: median of the rounds' ratios $(m ratio scheme)"
