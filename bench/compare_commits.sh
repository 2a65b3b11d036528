#!/usr/bin/env bash
# The program built from two commits, timed side by side: bench/compare_commits.sh OLD NEW [OUT]
#
# Builds each commit (Release, linked as its normal build links it) in a temporary worktree
# (/tmp/bench-old and /tmp/bench-new, removed at the end), makes a phrase file of 65,535 sayings
# and its .CMP with this tree's bench/make_sayings and mottario-pack, gives each program its own
# copy of both in a folder of its own, and takes in turns with bench/side_by_side, one run of
# each per round: the normal run (valid usage table and index), the first run (.USO and .USS
# deleted before each run) and the normal run on the .CMP, with the floors those runs are held
# to in bench/RESULTS.md (a one-line C++ program built with this tree's compiler and flags,
# wc -l, gzip -dc) in the same rounds. Then each commit's phrase reader microbenchmark
# (phrase_bench); where it does not build because it still reads the sayings through the
# packer's former SplitTextLines, it is built once more reading them through ReadTextLines.
# The figures go to OUT (default build-bench/bench-commits.md).
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  echo "usage: bench/compare_commits.sh OLD NEW [OUT]" >&2
  exit 2
fi
old=$(git rev-parse --short "$1^{commit}")
new=$(git rev-parse --short "$2^{commit}")
out=${3:-build-bench/bench-commits.md}
build="build-bench"

scripts/install-deps.sh libbenchmark-dev python3

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario-pack make_sayings side_by_side >/dev/null
build=$(cd "$build" && pwd)
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

work=$(mktemp -d /tmp/mottario-commits.XXXXXX)
cleanup() {
  for side in old new; do
    if [ -d "/tmp/bench-$side" ]; then git worktree remove --force "/tmp/bench-$side"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

declare -A commit=([old]=$old [new]=$new)
declare -A reader=()
for side in old new; do
  git worktree add --detach "/tmp/bench-$side" "${commit[$side]}" >/dev/null 2>&1
  cmake -S "/tmp/bench-$side" -B "$work/build-$side" -DCMAKE_BUILD_TYPE=Release \
    -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF >/dev/null
  cmake --build "$work/build-$side" -j 4 --target mottario >/dev/null
  bench_source="/tmp/bench-$side/bench/phrase_bench.cpp"
  if ! cmake --build "$work/build-$side" -j 4 --target phrase_bench >/dev/null 2>&1 &&
    grep -q 'pack::SplitTextLines(sayings)' "$bench_source"; then
    sed -i 's/pack::SplitTextLines(sayings)/pack::ReadTextLines(sayings, pack::TextInput::Detect).lines/' \
      "$bench_source"
    echo "phrase_bench of ${commit[$side]} built reading the sayings through ReadTextLines" >&2
  fi
  if cmake --build "$work/build-$side" -j 4 --target phrase_bench >/dev/null 2>&1; then
    reader[$side]="$work/build-$side/bench/phrase_bench"
  else
    echo "phrase_bench does not build at ${commit[$side]}" >&2
  fi
  file "$work/build-$side/mottario" | grep -q 'statically linked' ||
    echo "note: the program of ${commit[$side]} is not linked statically" >&2
done

"$build/bench/make_sayings" "$work/FRASI.MOT"
"$build/mottario-pack" "$work/FRASI.MOT" "$work/FRASI.CMP" >/dev/null
gzip -c "$work/FRASI.MOT" >"$work/FRASI.MOT.gz"
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
flags="$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt") \
$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")"
printf '#include <cstdio>\nint main() { std::puts("Chi va piano va sano. (Proverbio)"); }\n' \
  >"$work/one_line.cpp"
# shellcheck disable=SC2086
"$cxx" $flags -std=c++20 -o "$work/one_line" "$work/one_line.cpp"
for side in old new; do
  for d in NORMAL FIRST CMP; do mkdir -p "$work/$side/$d"; done
  cp -p "$work/FRASI.MOT" "$work/$side/NORMAL/FRASI.MOT"
  cp -p "$work/FRASI.MOT" "$work/$side/FIRST/FRASI.MOT"
  cp -p "$work/FRASI.CMP" "$work/$side/CMP/FRASI.CMP"
  (cd "$work/$side/NORMAL" && "$work/build-$side/mottario" FRASI.MOT >/dev/null)
  (cd "$work/$side/CMP" && "$work/build-$side/mottario" FRASI.CMP >/dev/null)
done

declare -A floor=([normal]="$work/one_line" [first]="wc -l $work/FRASI.MOT"
  [cmp]="gzip -dc $work/FRASI.MOT.gz")
args=()
for run in normal first cmp; do
  args+=(-n "$run-floor" "${floor[$run]}")
  for side in old new; do
    program="$work/build-$side/mottario"
    case $run in
      normal) args+=(-n "$run-$side" -d "$work/$side/NORMAL" "$program FRASI.MOT") ;;
      first)
        args+=(-n "$run-$side" -d "$work/$side/FIRST" -p "rm -f FRASI.USO FRASI.USS"
          "$program FRASI.MOT")
        ;;
      cmp) args+=(-n "$run-$side" -d "$work/$side/CMP" "$program FRASI.CMP") ;;
    esac
  done
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/bench/side_by_side" --tsv "$work/runs.tsv" 1000 "${args[@]}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

for side in old new; do
  if [ -n "${reader[$side]:-}" ]; then
    "${reader[$side]}" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_format=csv 2>/dev/null | grep '_median"\?,' >"$work/reader-$side.csv" || true
  fi
done

python3 - "$work" "$out" "$old" "$new" "$(nproc)" "$load_before" "$load_after" <<'EOF'
import csv, os, sys

work, out_name, old, new, cores, load_before, load_after = sys.argv[1:8]
runs = {}
with open(os.path.join(work, "runs.tsv")) as f:
    for line in f:
        name, median, p90, peak = line.rstrip("\n").split("\t")
        runs[name] = (float(median), float(p90), int(peak))
lines = ["Program of %s against %s, 65,535 sayings, 1,000 rounds taken in turns; %s cores, "
         "load average %s before, %s after." % (new, old, cores, load_before, load_after), "",
         "| run | %s median (p90) | %s median (p90) | %s / %s | peak memory, %s / %s |"
         % (old, new, new, old, old, new), "|---|---|---|---|---|"]
what = {"normal": "normal run, valid usage table and index",
        "first": "first run (.USO and .USS deleted before each)",
        "cmp": "normal run on the .CMP"}
for run in ("normal", "first", "cmp"):
    o, n = runs[run + "-old"], runs[run + "-new"]
    lines.append("| %s | %.3f (%.3f) ms | %.3f (%.3f) ms | %.2fx | %d / %d KB |"
                 % (what[run], o[0], o[1], n[0], n[1], n[0] / o[0], o[2], n[2]))
lines += ["", "| run | floor | floor median | goal | %s / floor | %s / floor |" % (old, new),
          "|---|---|---|---|---|---|"]
floors = {"normal": ("one-line C++ program, same compile flags", 1.2),
          "first": ("`wc -l`", 3.0), "cmp": ("`gzip -dc` of the same text", 1.5)}
for run in ("normal", "first", "cmp"):
    name, goal = floors[run]
    f = runs[run + "-floor"][0]
    o, n = runs[run + "-old"][0] / f, runs[run + "-new"][0] / f
    lines.append("| %s | %s | %.3f ms | <= %.1fx | %.2fx%s | %.2fx%s |" % (
        what[run], name, f, goal, o, "" if o <= goal else " (missed)", n,
        "" if n <= goal else " (missed)"))


def reader(side):
    name = os.path.join(work, "reader-%s.csv" % side)
    figures = {}
    if os.path.exists(name):
        with open(name) as f:
            for row in csv.reader(f):
                figures[row[0].replace("_median", "")] = (float(row[3]), row[4])
    return figures


o, n = reader("old"), reader("new")
if o or n:
    lines += ["", "| phrase_bench (median of 5, CPU time) | %s | %s | %s / %s |" % (old, new, new, old),
              "|---|---|---|---|"]
    for name in sorted(set(o) | set(n)):
        a, b = o.get(name), n.get(name)
        lines.append("| %s | %s | %s | %s |" % (
            name, "%.1f %s" % a if a else "not built", "%.1f %s" % b if b else "not built",
            "%.2fx" % (b[0] / a[0]) if a and b and a[1] == b[1] else ""))
text = "\n".join(lines) + "\n"
print(text)
with open(out_name, "w") as f:
    f.write(text)
EOF
