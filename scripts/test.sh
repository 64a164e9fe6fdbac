#!/usr/bin/env bash
# Builds everything and runs every test runner: the page's type check, lint and format check and its Jest
# tests, the stand-ins' lint, format check and tests, the host's format check and clang-tidy, its ctest
# natively and under wine, and the fuzz target. Ends with one line "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
logs="$root/build/test-logs"
mkdir -p "$logs"
jobs=$(nproc)

# Native npm modules (better-sqlite3) build against the installed Node's own headers; nothing is
# downloaded for them.
if [[ -f /usr/include/node/node.h ]]; then export npm_config_nodedir=/usr; fi

passed=0
failed=0
summary=()
failures=()  # the names of failed node tests, repeated above the summary

add() {  # add <runner> <passed> <failed>
  passed=$((passed + $2))
  failed=$((failed + $3))
  summary+=("$(printf '%-22s %5d passed, %d failed' "$1" "$2" "$3")")
}

# A step that must succeed for a runner to run at all; a failure counts as one failed test.
step() {  # step <name> <command...>
  local name=$1; shift
  echo "== $name"
  if ! "$@" > "$logs/$name.log" 2>&1; then
    tail -n 40 "$logs/$name.log"
    add "$name" 0 1
    return 1
  fi
}

# A check that passes or fails as a whole (type check, lint, format): one test in the summary.
check() {  # check <name> <command...>
  step "$@" && add "$1" 1 0
}

count_ctest() {  # count_ctest <runner> <log>
  local line total bad
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$2" | tail -n 1)
  if [[ -z $line ]]; then add "$1" 0 1; return; fi
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  add "$1" $((total - bad)) "$bad"
}

count_jest() {  # count_jest <runner> <log>
  local line p f
  line=$(grep -E '^Tests: ' "$2" | tail -n 1)
  if [[ -z $line ]]; then add "$1" 0 1; return; fi
  p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  add "$1" "${p:-0}" "${f:-0}"
}

count_node() {  # count_node <runner> <log>
  local p f
  show_node_failures "$2"
  local line
  while IFS= read -r line; do failures+=("$1: ${line#*not ok * - }"); done < <(grep -E '^ *not ok ' "$2")
  p=$(grep -E '^# pass [0-9]+' "$2" | tail -n 1 | grep -oE '[0-9]+')
  f=$(grep -E '^# fail [0-9]+' "$2" | tail -n 1 | grep -oE '[0-9]+')
  if [[ -z $p ]]; then add "$1" 0 1; return; fi
  add "$1" "$p" "${f:-0}"
}

count_gtest() {  # count_gtest <runner> <log>
  local p f
  p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$2" | grep -oE '[0-9]+' | head -n 1)
  f=$(grep -E '^\[  FAILED  \] [0-9]+ test' "$2" | grep -oE '[0-9]+' | head -n 1)
  if [[ -z $p && -z $f ]]; then add "$1" 0 1; return; fi
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$2"; then f=$(( ${f:-0} + 1 )); fi
  add "$1" "${p:-0}" "${f:-0}"
}

# The node test runner's TAP log: each failed test with its error block (its name and the first lines of
# the error), so a failure is named in what CI shows even when it is far from the log's tail.
show_node_failures() {  # show_node_failures <log>
  awk '
    /^ *not ok / { if (!shown) print "== failed:"; shown = 1; block = 1; n = 0; indent = match($0, /[^ ]/) }
    block { if (n++ < 60) print; if ($0 ~ /^ *\.\.\.$/ && match($0, /[^ ]/) == indent + 2) block = 0 }
  ' "$1"
}

run_logged() {  # run_logged <log> <command...>: shows the tail on failure, never stops the script
  local log=$1; shift
  "$@" > "$log" 2>&1 || tail -n 60 "$log"
}

step install-deps bash scripts/install-deps.sh || true
step fetch-win-deps bash scripts/fetch-win-deps.sh || true

# The page: dependencies, type check, lint, format check, web build, Jest.
page_dist=""  # an empty QUORVEX_E2E_DIST has the page tests build their own
if step page-install bash -c 'cd apps/mobile && npm ci --no-audit --no-fund'; then
  check page-typecheck bash -c 'cd apps/mobile && npm run typecheck'
  check page-lint bash -c 'cd apps/mobile && npm run lint'
  check page-format bash -c 'cd apps/mobile && npm run format:check'
  if step page-build bash -c 'cd apps/mobile && npm run build:web'; then
    page_dist="$PWD/apps/mobile/dist"
    echo "== page tests (jest)"
    run_logged "$logs/jest.log" bash -c 'cd apps/mobile && CI=true npx jest --ci'
    count_jest jest "$logs/jest.log"
  fi
fi

# The stand-ins for the hosted backend and the relay.
if [[ -f tools/standins/package.json ]] && step standins-install bash -c 'cd tools/standins && npm ci --no-audit --no-fund'; then
  check standins-lint bash -c 'cd tools/standins && npm run lint'
  check standins-format bash -c 'cd tools/standins && npm run format:check'
  echo "== stand-in tests (node --test)"
  run_logged "$logs/standins.log" bash -c 'cd tools/standins && npm test'
  count_node standins "$logs/standins.log"
fi

# The page in headless Chromium against its own stand-ins, on the web build above when it was made. It
# runs beside the host's steps below (they share no files or ports), and is counted after them: most of
# its time is spent waiting on the browser, which the host's builds fill.
e2e_pid=""
if grep -q '"test:e2e"' apps/mobile/package.json; then
  echo "== page tests (chromium), beside the host's steps"
  env QUORVEX_E2E_DIST="$page_dist" bash -c 'cd apps/mobile && npm run test:e2e' > "$logs/page-e2e.log" 2>&1 &
  e2e_pid=$!
fi

# The host's C++ style: clang-format in check mode over src, tools, tests, bench and fuzz.
check host-format bash scripts/lint-host.sh format

# The host, native; clang-tidy reads this build's compile commands (about 2 min over all sources).
if step native-configure cmake -S apps/desktop -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
   step native-build cmake --build build/native -j "$jobs"; then
  check host-tidy bash scripts/lint-host.sh tidy build/native all
  echo "== host tests (ctest, native)"
  run_logged "$logs/ctest-native.log" ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 300
  count_ctest ctest-native "$logs/ctest-native.log"
fi

# The same tests built with AddressSanitizer and UBSan: the host's tasks are coroutines, and a
# lifetime fault there only shows up this way.
if step asan-configure cmake -S apps/desktop -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
     -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" &&
   step asan-build cmake --build build/asan -j "$jobs" --target quorvex_tests quorvex_fixture quorvex_companion_fixture; then
  echo "== host unit tests (ctest, sanitizers)"
  run_logged "$logs/asan.log" bash -c 'cd build/asan/src && ./quorvex_tests'
  count_gtest asan "$logs/asan.log"
fi

# The host's platform-independent code and the Windows layer, cross-built and run under wine.
export WINEPREFIX="$root/build/win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if step win-configure cmake -S apps/desktop -B build/win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_TOOLCHAIN_FILE="$root/apps/desktop/cmake/mingw-w64-posix.cmake" \
     -DQUORVEX_ASSETGEN="$root/build/native/tools/assetgen/assetgen" &&
   step win-build cmake --build build/win -j "$jobs" &&
   step wine-start bash -c 'mkdir -p "$WINEPREFIX" && { wineserver -k 2>/dev/null; true; } && wineserver -p && wineboot --init && wine cmd /c exit'; then
  echo "== host tests (ctest, under wine)"
  run_logged "$logs/ctest-wine.log" ctest --test-dir build/win -j "$jobs" --output-on-failure --timeout 300
  count_ctest ctest-wine "$logs/ctest-wine.log"
  wineserver -k 2>/dev/null || true
fi

# Fuzzing of request decoding, lookup and serving, and of the update feed and signatures, for a
# bounded time.
if step fuzz-configure cmake -S apps/desktop -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_FUZZ=ON &&
   step fuzz-build cmake --build build/fuzz -j "$jobs" --target serve_fuzz ipc_fuzz update_fuzz; then
  echo "== fuzzing"
  run_logged "$logs/fuzz.log" ctest --test-dir build/fuzz --output-on-failure
  count_ctest fuzz "$logs/fuzz.log"
fi

if [[ -n $e2e_pid ]]; then
  wait "$e2e_pid"
  e2e_status=$?
  echo "== page tests (chromium): done"
  # Its log's tail on failure goes here, not among the host's steps it ran beside.
  ((e2e_status == 0)) || tail -n 60 "$logs/page-e2e.log"
  count_node page-e2e "$logs/page-e2e.log"
fi

echo
if ((${#failures[@]})); then printf 'failed: %s\n' "${failures[@]}"; echo; fi
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
