#!/usr/bin/env bash
# The host's C++ against the repository's .clang-format and .clang-tidy.
#   lint-host.sh format            clang-format in check mode over every host source
#   lint-host.sh tidy <build> [all] clang-tidy with <build>/compile_commands.json over the host's
#                                  sources changed since the merge base with main (or over all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

host_sources() {  # host_sources <pattern...>: tracked host sources, NUL-separated
  git ls-files -z -- "$@" \
    'apps/desktop/src/*.cpp' 'apps/desktop/src/*.h' 'apps/desktop/tools/*.cpp' 'apps/desktop/tools/*.h' \
    'apps/desktop/tests/*.cpp' 'apps/desktop/tests/*.h' 'apps/desktop/bench/*.cpp' 'apps/desktop/fuzz/*.cpp'
}

case ${1:-} in
  format)
    host_sources | xargs -0 clang-format --dry-run --Werror
    ;;
  tidy)
    build=${2:?the build folder with compile_commands.json}
    # clang 14 knows neither -std=c++23 nor libstdc++'s std::expected; a newer clang-tidy does.
    tidy=$(command -v clang-tidy-19 || command -v clang-tidy)
    db="$build/compile_commands.json"
    [[ -f $db ]] || { echo "no $db"; exit 1; }
    if [[ ${3:-} == all ]]; then
      mapfile -d '' files < <(host_sources | grep -zE '\.cpp$')
    else
      base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
      mapfile -t files < <({ git diff --name-only "$base" -- 'apps/desktop/*.cpp'; git ls-files --others --exclude-standard -- 'apps/desktop/*.cpp'; } | sort -u)
    fi
    # Only what this build compiles (the other system's sources are not in its database).
    checked=()
    for f in "${files[@]}"; do
      [[ -f $f ]] && grep -qF "\"$root/$f\"" "$db" && checked+=("$f")
    done
    echo "clang-tidy over ${#checked[@]} files"
    ((${#checked[@]})) || exit 0
    # asio enables its coroutines by compiler; clang-tidy reads the flags of a gcc build.
    printf '%s\0' "${checked[@]}" | xargs -0 -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet \
      --extra-arg=-DASIO_HAS_CO_AWAIT=1 --extra-arg=-DASIO_HAS_STD_COROUTINE=1
    ;;
  *)
    echo "usage: $0 format | tidy <build> [all]" >&2
    exit 2
    ;;
esac
