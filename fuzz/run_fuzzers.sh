#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a while, all at once: fuzz/run_fuzzers.sh [BUILD_DIR] [SECONDS]
# New inputs go to a scratch corpus, not to fuzz/corpus. A crash, a sanitizer report, a leak or
# a hang (an input running over 10 seconds) fails the run; the input that did it is kept in
# BUILD_DIR/artifacts for fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
# One seed corpus a target (fuzz/CMakeLists.txt registers each with its own).
mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf "%f\n" | sort)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMOTTARIO_FUZZ=ON -DMOTTARIO_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  timeout $((seconds + 240)) "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$work/$t" "fuzz/corpus/$t" \
    >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -Eo 'Done [0-9]+ runs' "$build/fuzz_$t.log" | tail -1 || true)
    echo "fuzz $t: passed (${runs:-no count})"
  else
    echo "fuzz $t: FAILED, log follows"
    tail -n 60 "$build/fuzz_$t.log"
    failed=1
  fi
done
exit "$failed"
