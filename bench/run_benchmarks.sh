#!/usr/bin/env bash
# Whole runs of the program timed side by side with the floors they are held to, and the
# phrase reader's microbenchmark: bench/run_benchmarks.sh [BUILD_DIR]
#
# Builds a Release tree, makes a phrase file of 65,535 sayings (about 6 MB, code page 437,
# CR LF) and its .CMP with mottario-pack, and times with hyperfine (medians of many runs,
# after warm-up runs):
#   1. the normal run with a valid usage table and index  vs  the smallest process that prints
#      one line (a trivial C++ program built with the same compiler and flags)   goal <= 1.2x
#   2. the first run (phrases counted, index written; .USO and .USS deleted before each run)
#      vs  wc -l on the same file                                                 goal <= 3x
#   3. the normal run on the .CMP  vs  gzip -dc of the same text                  goal <= 1.5x
# and, since hyperfine times one command after the other, the normal run once more with
# bench/side_by_side, which takes the program and the one-line program (built as in 1, and
# linked statically as the program is) in turns, one run each per round.
# The figures go to BUILD_DIR/bench-summary.md; bench/RESULTS.md keeps the recorded ones.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

scripts/install-deps.sh hyperfine libbenchmark-dev python3

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target mottario mottario-pack make_sayings phrase_bench \
  side_by_side
build=$(cd "$build" && pwd)
program="$build/mottario"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_sayings" FRASI.MOT
"$build/mottario-pack" FRASI.MOT FRASI.CMP
gzip -c FRASI.MOT >FRASI.MOT.gz

# The floor of any process that prints a line, built as the program is.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
flags="$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt") \
$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")"
printf '#include <cstdio>\nint main() { std::puts("Chi va piano va sano. (Proverbio)"); }\n' \
  >one_line.cpp
# shellcheck disable=SC2086
"$cxx" $flags -std=c++20 -o one_line one_line.cpp
# shellcheck disable=SC2086
"$cxx" $flags -std=c++20 -static -o one_line_static one_line.cpp

echo "phrase file: $(wc -c <FRASI.MOT) bytes, $(wc -l <FRASI.MOT) lines;" \
  "FRASI.CMP $(wc -c <FRASI.CMP) bytes; FRASI.MOT.gz $(wc -c <FRASI.MOT.gz) bytes"

# 1. Normal run (the warm-up runs write the usage table and the index) vs one line.
hyperfine -N --warmup 20 --min-runs 300 --export-json normal.json \
  "$program FRASI.MOT" "$work/one_line"
# 2. First run vs wc -l.
hyperfine -N --warmup 3 --min-runs 40 --prepare "rm -f FRASI.USO FRASI.USS" \
  --export-json first.json "$program FRASI.MOT" "wc -l FRASI.MOT"
# 3. Normal run on the compressed file vs gzip -dc.
"$program" FRASI.CMP >/dev/null
hyperfine -N --warmup 10 --min-runs 100 --export-json compressed.json \
  "$program FRASI.CMP" "gzip -dc FRASI.MOT.gz"

python3 - "$build/bench-summary.md" <<'EOF'
import json, sys

def medians(name):
    with open(name) as f:
        return [r["median"] for r in json.load(f)["results"]]

rows = [
    ("normal run, valid usage table and index", "one-line C++ program", "normal.json", 1.2),
    ("first run: count phrases, write index", "wc -l", "first.json", 3.0),
    ("normal run on the .CMP", "gzip -dc", "compressed.json", 1.5),
]
out = ["| run | median | floor | median | ratio | goal |", "|---|---|---|---|---|---|"]
for what, floor, name, goal in rows:
    ours, theirs = medians(name)
    ratio = ours / theirs
    verdict = "met" if ratio <= goal else "MISSED"
    out.append("| %s | %.2f ms | %s | %.2f ms | %.2fx | <= %.1fx %s |"
               % (what, ours * 1e3, floor, theirs * 1e3, ratio, goal, verdict))
text = "\n".join(out) + "\n"
print(text)
with open(sys.argv[1], "w") as f:
    f.write(text)
EOF

# 1, taken in turns: the program and both one-line programs, a run of each per round.
"$build/bench/side_by_side" 1000 "$work/one_line" "$program FRASI.MOT" "$work/one_line_static" \
  | tee -a "$build/bench-summary.md"

"$build/bench/phrase_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "$(date -u +%Y-%m-%d)"

# ---------------------------------------------------------------------------------------------
# 4. The cost of taking turns: a warm normal run, which now holds a lock on the phrase file from
#    loading its usage table to saving it and replaces the usage file in one step (a new file
#    renamed over the old one), beside the same run of the program as it was just before these
#    were added (that commit, built here in a folder of its own). Each binary works on its own
#    copy of the phrase file, in a folder that holds nothing else.
before_lock=46eb77b63b046f79b83d62f5ec63baceb1207f9c  # the last commit without lock and replace
source_dir=$(sed -n 's/^mottario_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
mkdir -p "$work/before-lock/src" "$work/with-lock" "$work/without-lock"
git -C "$source_dir" archive "$before_lock" | tar -x -C "$work/before-lock/src"
# Linked statically like today's program, so that only the lock and the replace differ.
cmake -S "$work/before-lock/src" -B "$work/before-lock/build" -DCMAKE_BUILD_TYPE=Release \
  -DMOTTARIO_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$work/before-lock/build" -j "$(nproc)" --target mottario >/dev/null
cp -p FRASI.MOT "$work/with-lock/FRASI.MOT"
cp -p FRASI.MOT "$work/without-lock/FRASI.MOT"
"$program" "$work/with-lock/FRASI.MOT" >/dev/null
"$work/before-lock/build/mottario" "$work/without-lock/FRASI.MOT" >/dev/null
# Each run names its file from its own folder, as FRASI.MOT: no lookups by case of the folders
# above (the name is upper-cased) weigh on either side. The shell's cost is the same for both.
hyperfine --warmup 20 --min-runs 300 --export-json lock.json \
  -n "normal run, with lock and replace" "cd $work/with-lock && $program FRASI.MOT" \
  -n "normal run, before them" "cd $work/without-lock && $work/before-lock/build/mottario FRASI.MOT"
python3 - "$build/bench-summary.md" <<'PY'
import json, sys

with open("lock.json") as f:
    ours, before = [r["median"] for r in json.load(f)["results"]]
row = ("| normal run with lock and replace | %.2f ms | the same run before them | %.2f ms "
       "| %.2fx | cost %+.0f us |" % (ours * 1e3, before * 1e3, ours / before,
                                       (ours - before) * 1e6))
print(row)
with open(sys.argv[1], "a") as f:
    f.write(row + "\n")
PY
