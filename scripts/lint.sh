#!/usr/bin/env bash
# The format check, clang-tidy and shellcheck; fails on any finding:
# scripts/lint.sh [BUILD_DIR]
# BUILD_DIR (default build) holds the compile_commands.json of a configured build; it is
# configured when missing. Among clang-tidy's checks are a function's cognitive complexity and
# length, with the thresholds of .clang-tidy (25 and 80 lines).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
status=0

clangFormat=$(command -v clang-format-14 || command -v clang-format)
clangTidy=$(command -v clang-tidy-14 || command -v clang-tidy)

# Formatting: every C++ file of the project as .clang-format has it.
mapfile -t cppFiles < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'tools/*.cpp' 'tools/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')
echo "clang-format: ${#cppFiles[@]} files"
if ! "$clangFormat" --dry-run -Werror "${cppFiles[@]}"; then
  echo "clang-format: files above differ from .clang-format (fix: cmake --build $build --target format)"
  status=1
fi

# clang-tidy with .clang-tidy over src/ and tools/, every finding an error, the translation units
# in parallel; their headers are checked through them.
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
mapfile -t tidyFiles < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'tools/*.cpp')
echo "clang-tidy: ${#tidyFiles[@]} files"
if ! printf '%s\n' "${tidyFiles[@]}" |
  xargs -P "$jobs" -n 1 "$clangTidy" -p "$build" --quiet --warnings-as-errors='*' \
    --extra-arg=-Wno-unknown-warning-option \
    --header-filter="^$PWD/(src|tools)/" 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2); then
  echo "clang-tidy: findings above"
  status=1
fi

# Every shell script of the project through shellcheck.
mapfile -t shellFiles < <(git ls-files --cached --others --exclude-standard -- '*.sh' .ci/run)
echo "shellcheck: ${#shellFiles[@]} files"
if ! shellcheck "${shellFiles[@]}"; then
  echo "shellcheck: findings above"
  status=1
fi

exit "$status"
