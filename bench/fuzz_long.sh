#!/usr/bin/env bash
# Runs every libFuzzer target for a long while (5 minutes each), not in CI:
# bench/fuzz_long.sh [BUILD_DIR] [SECONDS] [AT_ONCE] [TARGET...]
# The targets are built as fuzz/run_fuzzers.sh builds them (clang++, AddressSanitizer,
# UndefinedBehaviorSanitizer), each starting from its corpus in fuzz/corpus, new inputs going to
# a scratch corpus in BUILD_DIR (not in /tmp, which a shared machine's cleaners may empty while
# the run lasts, and a fuzzer whose corpus folder is gone stops). At most AT_ONCE targets (default 4) run at a time, each under `nice -n 10`,
# so that a shared machine keeps its other work going. Every target runs, or those named. A
# table of executions, coverage (edges, features), corpus size and the inputs that failed per
# target goes to BUILD_DIR/fuzz-long.md, for bench/RESULTS.md. A crash, a sanitizer report, a
# leak or a hang (an input running over 10 seconds) fails the run; its input is kept in
# BUILD_DIR/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-300}
atOnce=${3:-4}
shift $(($# < 3 ? $# : 3))
# One seed corpus a target (fuzz/CMakeLists.txt registers each with its own).
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf "%f\n" | sort)
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMOTTARIO_FUZZ=ON -DMOTTARIO_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j 4

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work="$build/fuzz-long-scratch"
rm -rf "$work"
mkdir -p "$work"
touch "$work/start"  # the inputs kept by this run are newer
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# One target's run; its exit status is left in the scratch folder for the table.
RunTarget() {
  local t=$1
  local status=0
  mkdir -p "$work/$t"
  timeout $((seconds + 240)) nice -n 10 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$work/$t" "fuzz/corpus/$t" \
    >"$build/fuzz_long_$t.log" 2>&1 || status=$?
  echo "$status" >"$work/$t.status"
}

ran=()
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "fuzz $t: no such target, left out"
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$atOnce" ]; do
    wait -n || true
  done
  RunTarget "$t" &
  ran+=("$t")
done
wait

summary="$build/fuzz-long.md"
{
  echo "| target | seconds | executions | executions/s | edges (cov) | features (ft) | corpus | failing inputs |"
  echo "|---|---|---|---|---|---|---|---|"
} >"$summary"
failed=0
for t in "${ran[@]}"; do
  log="$build/fuzz_long_$t.log"
  # Inputs this run kept: every crash, report, leak or hang found meanwhile.
  failing=$(find "$build/artifacts" -name "$t-*" -newer "$work/start" | wc -l)
  if [ "$(cat "$work/$t.status")" = 0 ]; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0)
    rate=$(grep -Eo 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(echo "$last" | grep -Eo 'cov: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    ft=$(echo "$last" | grep -Eo 'ft: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    corp=$(echo "$last" | grep -Eo 'corp: [0-9]+' | grep -Eo '[0-9]+' || echo '?')
    echo "| $t | $seconds | $runs | $rate | $cov | $ft | $corp | $failing |" >>"$summary"
    echo "fuzz $t: passed ($runs runs, cov $cov, ft $ft)"
  else
    echo "fuzz $t: FAILED, log follows"
    tail -n 60 "$log"
    echo "| $t | $seconds | FAILED | | | | | $failing |" >>"$summary"
    failed=1
  fi
done
cat "$summary"
exit "$failed"
