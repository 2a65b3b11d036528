#!/usr/bin/env bash
# The program's runs at every size of phrase file, timed side by side with their floors:
# bench/run_sizes.sh [BUILD_DIR]
#
# For 1,000, 10,000, 65,535, 200,000 and 500,000 sayings (bench/make_sayings: code page 437,
# CR LF) and their .CMP (mottario-pack), bench/side_by_side takes in turns, one run of each per
# round, each on its own copy of the files in a folder of its own:
#   A. the warm text run (valid usage table and index)  vs  bench/floor_warm_run, the same file
#      work done by hand in C (many rounds: both take well under a millisecond);
#   B. the first text run (.USO and .USS deleted before each run), /R, the test mode's report
#      (/T, with standard input from /dev/null the browser ends at once), the .CMP first and
#      warm runs and the warm text run once more  vs  bench/floor_count_scan (memchr for CR over
#      the file) and wc -l (fewer rounds as the files grow, since a .CMP run decodes them).
# The floors are static C programs built here with the system's C compiler. Each run's median,
# 90th percentile (the drawn saying sets the cost of a run) and peak memory, and the ratios to
# the floors, go to BUILD_DIR/bench-sizes.md with the machine and the date.
#
# BEFORE=PROGRAM bench/run_sizes.sh also takes the warm and first text runs of another build of
# the program (an earlier commit's, say) in the same rounds, each on its own copy of the files.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build-bench}

scripts/install-deps.sh libbenchmark-dev python3 gcc libc6-dev

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario mottario-pack make_sayings side_by_side >/dev/null
build=$(cd "$build" && pwd)
program="$build/mottario"
side_by_side="$build/bench/side_by_side"

# Each run names its file from its own folder, as FRASI.MOT, so that no lookup of the folders
# above weighs on any run.
work=$(mktemp -d /tmp/mottario-sizes.XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/floor_warm_run" bench/floor_warm_run.c
cc -O2 -static -o "$work/floor_count_scan" bench/floor_count_scan.c
# The programs run from copies, written in one go as an installation writes them: how a
# binary was written sets how its pages come into memory (a binary as the linker leaves it
# took 50 us more per warm run here, with a smaller resident set), which must weigh alike on
# both builds.
cp "$program" "$work/mottario"
program="$work/mottario"

sizes=(1000 10000 65535 200000 500000)
# Rounds of group B and its warm-up rounds at each size: a .CMP run at 500,000 sayings takes
# about half a second.
declare -A rounds_b=([1000]=1000 [10000]=600 [65535]=300 [200000]=100 [500000]=50)
declare -A warmup_b=([1000]=10 [10000]=10 [65535]=5 [200000]=3 [500000]=2)
rounds_a=2000
before=${BEFORE:-}
if [[ -n $before ]]; then
  cp "$before" "$work/mottario-before"
  before="$work/mottario-before"
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
for n in "${sizes[@]}"; do
  dir="$work/$n"
  mkdir -p "$dir"/{FLOOR,WARM,FIRST,RESET,TEST,CMPWARM,CMPFIRST,WARMBEFORE,FIRSTBEFORE}
  "$build/bench/make_sayings" "$dir/FRASI.MOT" "$n"
  "$build/mottario-pack" "$dir/FRASI.MOT" "$dir/FRASI.CMP" >/dev/null
  for d in FLOOR WARM FIRST RESET TEST WARMBEFORE FIRSTBEFORE; do
    cp -p "$dir/FRASI.MOT" "$dir/$d/FRASI.MOT"
  done
  for d in CMPWARM CMPFIRST; do cp -p "$dir/FRASI.CMP" "$dir/$d/FRASI.CMP"; done
  # Each copy counted once, so that the warm runs find a valid usage table (and index).
  for d in FLOOR WARM RESET TEST; do (cd "$dir/$d" && "$program" FRASI.MOT >/dev/null); done
  a_before=()
  b_before=()
  if [[ -n $before ]]; then
    (cd "$dir/WARMBEFORE" && "$before" FRASI.MOT >/dev/null)
    a_before=(-n warm_before -d "$dir/WARMBEFORE" "$before FRASI.MOT")
    b_before=(-n first_before -d "$dir/FIRSTBEFORE" -p "rm -f FRASI.USO FRASI.USS" "$before FRASI.MOT")
  fi
  (cd "$dir/CMPWARM" && "$program" FRASI.CMP >/dev/null)
  printf '%s\t%s\t%s\t%s\n' "$n" "$(wc -c <"$dir/FRASI.MOT")" "$(wc -l <"$dir/FRASI.MOT")" \
    "$(wc -c <"$dir/FRASI.CMP")" >"$work/files-$n.tsv"
  rm "$dir/FRASI.MOT" "$dir/FRASI.CMP"

  echo "== $n sayings: warm run against its floor"
  "$side_by_side" --tsv "$work/a-$n.tsv" "$rounds_a" \
    -n floor_warm -d "$dir/FLOOR" "$work/floor_warm_run FRASI.MOT FRASI.USO FRASI.USS" \
    -n warm -d "$dir/WARM" "$program FRASI.MOT" "${a_before[@]}"
  echo "== $n sayings: the runs that read the whole file"
  "$side_by_side" --warmup "${warmup_b[$n]}" --tsv "$work/b-$n.tsv" "${rounds_b[$n]}" \
    -n memchr -d "$dir/FIRST" "$work/floor_count_scan FRASI.MOT" \
    -n wc -d "$dir/FIRST" "wc -l FRASI.MOT" \
    -n first -d "$dir/FIRST" -p "rm -f FRASI.USO FRASI.USS" "$program FRASI.MOT" \
    -n reset -d "$dir/RESET" "$program FRASI.MOT /R" \
    -n test -d "$dir/TEST" "$program FRASI.MOT /T" \
    -n warm -d "$dir/WARM" "$program FRASI.MOT" \
    -n cmp_warm -d "$dir/CMPWARM" "$program FRASI.CMP" \
    -n cmp_first -d "$dir/CMPFIRST" -p "rm -f FRASI.USO FRASI.UCS" "$program FRASI.CMP" \
    "${b_before[@]}"
  rm -rf "$dir"
done
elapsed=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

fs=$(findmnt -n -o FSTYPE,OPTIONS -T "$work" | awk '{print $1 " (" $2 ")"}')
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
commit=$(git -C "$source_dir" log -1 --format=%h -- src)
machine="$(nproc) cores (nproc), CPU \"$cpu\", Linux $(uname -r), $fs for the files, the program \
built from commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'); load average $load_before before, \
$load_after after; ${elapsed} s of timing"

python3 - "$work" "$build/bench-sizes.md" "$machine" "$rounds_a" \
  "$(for n in "${sizes[@]}"; do printf '%s:%s ' "$n" "${rounds_b[$n]}"; done)" \
  "${sizes[@]}" <<'EOF'
import sys

work, out_name, machine, rounds_a, rounds_b = sys.argv[1:6]
sizes = sys.argv[6:]
rounds_b = dict(item.split(":") for item in rounds_b.split())


def read(name):
    figures = {}
    with open(name) as f:
        for line in f:
            key, median, p90, peak = line.rstrip("\n").split("\t")
            figures[key] = (float(median), float(p90), int(peak))
    return figures


a = {n: read("%s/a-%s.tsv" % (work, n)) for n in sizes}
b = {n: read("%s/b-%s.tsv" % (work, n)) for n in sizes}
files = {}
for n in sizes:
    with open("%s/files-%s.tsv" % (work, n)) as f:
        _, text, lines, cmp = f.read().split()
        files[n] = (int(text), int(lines), int(cmp))


def ms(value):
    return "%.2f" % value if value < 10 else "%.1f" % value if value < 100 else "%.0f" % value


def header(title):
    return ["| %s | %s |" % (title, " | ".join("{:,}".format(int(n)) for n in sizes)),
            "|---|" + "---|" * len(sizes)]


lines = ["# The program at every size", "", machine + ".", "",
         "Each group taken in turns by bench/side_by_side, one run of each command per round: "
         "group A (the warm run and its floor) %s rounds at every size, group B (the rest) %s "
         "rounds at 1,000 to 500,000 sayings, after warm-up rounds. Each command works on its own "
         "copy of the files, in a folder of its own." % (rounds_a, ", ".join(
             "{:,}".format(int(rounds_b[n])) for n in sizes)), ""]
lines += header("sayings")
lines.append("| text file | " + " | ".join("%.1f MB, %s lines" % (files[n][0] / 1e6,
             "{:,}".format(files[n][1])) for n in sizes) + " |")
lines.append("| .CMP file | " + " | ".join("%.1f MB" % (files[n][2] / 1e6) for n in sizes) +
             " |")
lines += ["", "Median (90th percentile), ms:", ""]
lines += header("run")
rows = [
    ("A: floor of the warm run (C, by hand)", "a", "floor_warm"),
    ("A: warm text run", "a", "warm"),
    ("A: warm text run, the other build", "a", "warm_before"),
    ("B: `memchr` scan for CR (C)", "b", "memchr"),
    ("B: `wc -l`", "b", "wc"),
    ("B: first text run", "b", "first"),
    ("B: `/R`", "b", "reset"),
    ("B: `/T`, report", "b", "test"),
    ("B: warm text run", "b", "warm"),
    ("B: .CMP warm run", "b", "cmp_warm"),
    ("B: .CMP first run", "b", "cmp_first"),
    ("B: first text run, the other build", "b", "first_before"),
]
groups = {"a": a, "b": b}
# The other build's rows only where it was taken.
rows = [row for row in rows if row[2] in groups[row[1]][sizes[0]]]
for what, group, key in rows:
    lines.append("| %s | %s |" % (what, " | ".join(
        "%s (%s)" % (ms(groups[group][n][key][0]), ms(groups[group][n][key][1])) for n in sizes)))
lines += ["", "Ratios of medians, taken in the same rounds:", ""]
lines += header("ratio")
ratios = [
    ("warm text run / its floor (goal <= 1.1x)", "a", "warm", "floor_warm"),
    ("first text run / `memchr` scan (goal <= 1.3x)", "b", "first", "memchr"),
    ("first text run / `wc -l`", "b", "first", "wc"),
    ("`/R` / `memchr` scan", "b", "reset", "memchr"),
    ("`/T` / `memchr` scan", "b", "test", "memchr"),
    (".CMP warm run / warm text run (goal <= 1.5x)", "b", "cmp_warm", "warm"),
    (".CMP first run / `memchr` scan", "b", "cmp_first", "memchr"),
    ("the other build's warm text run / the floor", "a", "warm_before", "floor_warm"),
    ("the other build's first text run / `memchr` scan", "b", "first_before", "memchr"),
]
ratios = [row for row in ratios if row[2] in groups[row[1]][sizes[0]]]
for what, group, key, floor in ratios:
    lines.append("| %s | %s |" % (what, " | ".join(
        "%.2fx" % (groups[group][n][key][0] / groups[group][n][floor][0]) for n in sizes)))
lines.append("| `memchr` scan, MB/s | %s |" % " | ".join(
    "%.0f" % (files[n][0] / 1e3 / b[n]["memchr"][0]) for n in sizes))
lines += ["", "Peak memory (the largest resident set of the program itself, VmHWM at its exit), "
          "KB (goal <= 1.2 MB, 1,229 KB):", ""]
lines += header("run")
for what, group, key in rows:
    lines.append("| %s | %s |" % (what.split(": ", 1)[1], " | ".join(
        "{:,}".format(groups[group][n][key][2]) for n in sizes)))
text = "\n".join(lines) + "\n"
print(text)
with open(out_name, "w") as f:
    f.write(text)
EOF
