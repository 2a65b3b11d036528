#!/usr/bin/env bash
# Runs every libFuzzer target for a long while (5 minutes each, all at once), not in CI:
# bench/fuzz_long.sh [BUILD_DIR] [SECONDS]
# The targets are built as fuzz/run_fuzzers.sh builds them (clang++, AddressSanitizer,
# UndefinedBehaviorSanitizer), each starting from its corpus in fuzz/corpus, new inputs going to
# a scratch corpus. A table of executions, coverage (edges, features) and corpus size per target
# goes to BUILD_DIR/fuzz-long.md, for bench/RESULTS.md. A crash, a sanitizer report, a leak or a
# hang (an input running over 10 seconds) fails the run; its input is kept in BUILD_DIR/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-300}
# One seed corpus a target (fuzz/CMakeLists.txt registers each with its own).
mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf "%f\n" | sort)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMOTTARIO_FUZZ=ON -DMOTTARIO_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j 4

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
pids=()
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "fuzz $t: no such target, left out"
    continue
  fi
  mkdir -p "$work/$t"
  timeout $((seconds + 240)) "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$work/$t" "fuzz/corpus/$t" \
    >"$build/fuzz_long_$t.log" 2>&1 &
  pids+=("$t:$!")
done

summary="$build/fuzz-long.md"
{
  echo "| target | seconds | executions | executions/s | edges (cov) | features (ft) | corpus |"
  echo "|---|---|---|---|---|---|---|"
} >"$summary"
failed=0
for entry in "${pids[@]}"; do
  t=${entry%%:*}
  pid=${entry#*:}
  log="$build/fuzz_long_$t.log"
  if wait "$pid"; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0)
    rate=$(grep -Eo 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(echo "$last" | grep -Eo 'cov: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    ft=$(echo "$last" | grep -Eo 'ft: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    corp=$(echo "$last" | grep -Eo 'corp: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    echo "| $t | $seconds | $runs | $rate | $cov | $ft | $corp |" >>"$summary"
    echo "fuzz $t: passed ($runs runs, cov $cov, ft $ft)"
  else
    echo "fuzz $t: FAILED, log follows"
    tail -n 60 "$log"
    echo "| $t | $seconds | FAILED | | | | |" >>"$summary"
    failed=1
  fi
done
cat "$summary"
exit "$failed"
