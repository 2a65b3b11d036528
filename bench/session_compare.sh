#!/usr/bin/env bash
# Two commits' programs and test suites side by side: bench/session_compare.sh OLD NEW [OUT]
#
# Builds each commit (Release, tests included, linked as its normal build links it) in a
# worktree of its own under /tmp (SLOTS, default /tmp/mottario-session: OLD in old-src and
# old-build, NEW in new-src and new-build; with KEEP=1 they stay for the next call, which then
# builds only what changed). Makes the phrase files with this tree's bench/make_sayings: 65,535
# and 1,000 sayings in code page 437 (FRASI.MOT) and the same sayings in UTF-8 (FRASI.TXT,
# through iconv), CR LF both; and copies the cookie files of Debian's `fortunes` package (those
# /var/lib/dpkg/info/fortunes.list names directly in /usr/share/games/fortunes) into a folder,
# once for each program and once for /usr/games/fortune where it is installed. Every command
# works on its own copy, in a folder of its own, and bench/side_by_side takes them in turns,
# one run of each per round:
#   1. the warm run (valid usage table and index) of each phrase file, OLD and NEW, with
#      bench/floor_warm_run (the same file work done by hand in C) in the same rounds;
#   2. the first run (.USO and .USS deleted before each run) of each, with
#      bench/floor_count_scan (memchr for CR over the file) in the same rounds;
#   3. over the copied cookie files (named ./cookies): the warm run, the first run (their state
#      files deleted), `-m Twain` and `-i -m twain`, with `fortune` doing the same on its copy;
#      and the warm run once more with the folder named by a bare name (`cookies`).
# Peak memory is side_by_side's (VmHWM at the program's exit). Then callgrind's instruction
# counts of the warm runs (median of CALLGRIND_RUNS) and of the first runs (of three), with the
# functions that cost most kept beside OUT, and each test suite run by ctest at -j15 in turn,
# TEST_ROUNDS times: wall time, ctest's own total, and the sum of the tests' times.
# Rounds: WARM_ROUNDS (1000), FIRST_ROUNDS (300), COOKIE_ROUNDS (40).
# The figures go to OUT (default build-bench/session-compare.md).
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  echo "usage: bench/session_compare.sh OLD NEW [OUT]" >&2
  exit 2
fi
old=$(git rev-parse "$1^{commit}")
new=$(git rev-parse "$2^{commit}")
out=${3:-build-bench/session-compare.md}
slots=${SLOTS:-/tmp/mottario-session}
warm_rounds=${WARM_ROUNDS:-1000}
first_rounds=${FIRST_ROUNDS:-300}
cookie_rounds=${COOKIE_ROUNDS:-40}
callgrind_runs=${CALLGRIND_RUNS:-5}
test_rounds=${TEST_ROUNDS:-3}
build="build-bench"

scripts/install-deps.sh libbenchmark-dev python3 gcc libc6-dev valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target make_sayings side_by_side >/dev/null
build=$(cd "$build" && pwd)
side_by_side="$build/bench/side_by_side"
mkdir -p "$(dirname "$out")" "$slots"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
profiles="${out%.md}-callgrind"
rm -rf "$profiles"
mkdir -p "$profiles"

work=$(mktemp -d /tmp/mottario-session-run.XXXXXX)
cleanup() {
  if [ "${KEEP:-0}" != 1 ]; then
    for side in old new; do
      if [ -d "$slots/$side-src" ]; then git worktree remove --force "$slots/$side-src"; fi
      rm -rf "$slots/$side-build"
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Any state kept in the home goes to one of the script's own, shared by both programs (the
# paths of their files differ).
export HOME="$work/home" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME"

# A commit's tree in its slot (checked out anew where the slot holds another commit) and built
# there, the tests with it.
build_slot() {
  local side=$1 commit=$2
  local src="$slots/$side-src" bld="$slots/$side-build"
  if [ -d "$src" ]; then
    if [ "$(git -C "$src" rev-parse HEAD)" != "$commit" ]; then
      git -C "$src" checkout -q --detach "$commit"
    fi
  else
    git worktree add --detach "$src" "$commit" >/dev/null 2>&1
  fi
  "$src/scripts/install-deps.sh" >/dev/null
  if [ ! -f "$bld/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$bld" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_TESTS=ON >/dev/null
  fi
  echo "building $side ($(git -C "$src" log -1 --format='%h %s'))" >&2
  cmake --build "$bld" -j 4 >"$work/build-$side.log" 2>&1 ||
    { tail -30 "$work/build-$side.log" >&2; exit 1; }
  file -L "$bld/mottario" | grep -q 'statically linked' ||
    echo "note: the program of $side is not linked statically" >&2
  # Run from a copy, written in one go as an installation writes it (see bench/run_sizes.sh).
  cp "$bld/mottario" "$work/mottario-$side"
}
build_slot old "$old"
build_slot new "$new"

cc -O2 -static -o "$work/floor_warm_run" bench/floor_warm_run.c
cc -O2 -static -o "$work/floor_count_scan" bench/floor_count_scan.c

# What a build's test mode finds a file to be (its "Codifica" line).
encoding() {
  (cd "$1" && "$work/mottario-$2" "$3" /T </dev/null 2>&1) | tr -d '\r' |
    sed -n 's/^ *Codifica: *//p' | head -1
}

# The phrase files: code page 437 as make_sayings writes them, and the same sayings in UTF-8.
files=(cp437-65535 utf8-65535 cp437-1000 utf8-1000)
declare -A name=([cp437-65535]=FRASI.MOT [utf8-65535]=FRASI.TXT [cp437-1000]=FRASI.MOT
  [utf8-1000]=FRASI.TXT)
for n in 65535 1000; do
  mkdir -p "$work/src-$n"
  "$build/bench/make_sayings" "$work/src-$n/FRASI.MOT" "$n"
  iconv -f CP437 -t UTF-8 "$work/src-$n/FRASI.MOT" >"$work/src-$n/FRASI.TXT"
done
for f in "${files[@]}"; do
  n=${f#*-}
  for d in FLOOR WARM-old WARM-new FIRST-old FIRST-new; do
    mkdir -p "$work/$f/$d"
    cp -p "$work/src-$n/${name[$f]}" "$work/$f/$d/"
  done
  for side in old new; do
    (cd "$work/$f/WARM-$side" && "$work/mottario-$side" "${name[$f]}" >/dev/null)
  done
  (cd "$work/$f/FLOOR" && "$work/mottario-new" "${name[$f]}" >/dev/null)
  for side in old new; do
    printf '%s\t%s\t%s\n' "$f" "$side" "$(encoding "$work/$f/WARM-$side" "$side" "${name[$f]}")" \
      >>"$work/encodings.tsv"
  done
done

# The cookie files of the fortunes package, copied.
fortune=/usr/games/fortune
copies=(old new)
if [ -x "$fortune" ]; then copies+=(fortune); fi
for c in "${copies[@]}"; do
  mkdir -p "$work/cookies-$c/cookies"
  grep '^/usr/share/games/fortunes/[^/]*$' /var/lib/dpkg/info/fortunes.list |
    while read -r path; do
      if [ -f "$path" ]; then cp -pL "$path" "$work/cookies-$c/cookies/"; fi
    done
  if [ "$c" != fortune ]; then
    find "$work/cookies-$c/cookies" -name '*.dat' -delete
  fi
done
cookie_files=$(find "$work/cookies-old/cookies" -type f | wc -l)
cookie_bytes=$(cat "$work/cookies-old/cookies"/* | wc -c)
# The cookies' usage and index files go beside each copy (it may be written).
for side in old new; do
  (cd "$work/cookies-$side" && "$work/mottario-$side" ./cookies >/dev/null)
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
args=()
for f in "${files[@]}"; do
  args+=(-n "$f-warm-floor" -d "$work/$f/FLOOR"
    "$work/floor_warm_run ${name[$f]} FRASI.USO FRASI.USS")
  for side in old new; do
    args+=(-n "$f-warm-$side" -d "$work/$f/WARM-$side" "$work/mottario-$side ${name[$f]}")
  done
done
echo "== warm runs, $warm_rounds rounds" >&2
"$side_by_side" --tsv "$work/warm.tsv" "$warm_rounds" "${args[@]}" >/dev/null

args=()
for f in "${files[@]}"; do
  args+=(-n "$f-first-floor" -d "$work/$f/FIRST-old" "$work/floor_count_scan ${name[$f]}")
  for side in old new; do
    args+=(-n "$f-first-$side" -d "$work/$f/FIRST-$side" -p "rm -f FRASI.USO FRASI.USS"
      "$work/mottario-$side ${name[$f]}")
  done
done
echo "== first runs, $first_rounds rounds" >&2
"$side_by_side" --warmup 5 --tsv "$work/first.tsv" "$first_rounds" "${args[@]}" >/dev/null

args=()
for side in old new; do
  run="$work/mottario-$side"
  # The folder named by a path (./cookies), and once more by a bare name, which a program may
  # look for along PATH and in the data folders as well.
  args+=(-n "cookie-warm-$side" -d "$work/cookies-$side" "$run ./cookies")
  args+=(-n "cookie-bare-$side" -d "$work/cookies-$side" "$run cookies")
  args+=(-n "cookie-first-$side" -d "$work/cookies-$side"
    -p "find cookies -type f ( -iname *.uso -o -iname *.uss ) -delete"
    "$run ./cookies")
  args+=(-n "cookie-m-$side" -d "$work/cookies-$side" "$run -m Twain ./cookies")
  args+=(-n "cookie-im-$side" -d "$work/cookies-$side" "$run -i -m twain ./cookies")
done
if [ -x "$fortune" ]; then
  # fortune takes a relative folder from $PWD, not from its working directory, so it is given
  # its folder whole; -m ends with status 1 where it found something. Its -m writes the names
  # of the files to standard error, kept apart.
  peer="$fortune $work/cookies-fortune/cookies"
  args+=(-n "cookie-warm-fortune" "$peer")
  args+=(-n "cookie-m-fortune" -s 1 "$fortune -m Twain $work/cookies-fortune/cookies")
  args+=(-n "cookie-im-fortune" -s 1 "$fortune -i -m twain $work/cookies-fortune/cookies")
fi
echo "== cookies, $cookie_rounds rounds" >&2
"$side_by_side" --warmup 3 --tsv "$work/cookies.tsv" "$cookie_rounds" "${args[@]}" \
  >/dev/null 2>"$work/cookies.err" || { grep -v '^(\|^%' "$work/cookies.err" >&2; exit 1; }
elapsed=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Page faults of the warm runs (minor faults, /usr/bin/time), five runs of each.
if [ -x /usr/bin/time ]; then
  for f in "${files[@]}"; do
    for side in old new; do
      for ((i = 1; i <= 5; i++)); do
        printf '%s-warm-%s\t%s\n' "$f" "$side" "$(cd "$work/$f/WARM-$side" &&
          /usr/bin/time -f %R "$work/mottario-$side" "${name[$f]}" 2>&1 >/dev/null | tail -1)" \
          >>"$work/faults.tsv"
      done
    done
  done
fi

# Instruction counts: callgrind's total of one run, the median of several warm runs.
instructions() {
  sed -n 's/^totals: \([0-9]*\).*/\1/p;s/^summary: \([0-9]*\).*/\1/p' "$1" | head -1
}
echo "== callgrind" >&2
for f in "${files[@]}"; do
  for side in old new; do
    for ((i = 1; i <= callgrind_runs; i++)); do
      (cd "$work/$f/WARM-$side" && valgrind --tool=callgrind -q \
        --callgrind-out-file="$work/cg-$f-warm-$side-$i.out" \
        "$work/mottario-$side" "${name[$f]}" >/dev/null 2>&1)
      printf '%s-warm-%s\t%s\n' "$f" "$side" "$(instructions "$work/cg-$f-warm-$side-$i.out")" \
        >>"$work/callgrind.tsv"
    done
    for ((i = 1; i <= 3; i++)); do
      (cd "$work/$f/FIRST-$side" && rm -f FRASI.USO FRASI.USS && valgrind --tool=callgrind -q \
        --callgrind-out-file="$work/cg-$f-first-$side-$i.out" \
        "$work/mottario-$side" "${name[$f]}" >/dev/null 2>&1)
      printf '%s-first-%s\t%s\n' "$f" "$side" "$(instructions "$work/cg-$f-first-$side-$i.out")" \
        >>"$work/callgrind.tsv"
    done
    callgrind_annotate --inclusive=no "$work/cg-$f-warm-$side-1.out" 2>/dev/null |
      head -45 >"$profiles/$f-warm-$side.txt" || true
    callgrind_annotate --inclusive=no "$work/cg-$f-first-$side-1.out" 2>/dev/null |
      head -45 >"$profiles/$f-first-$side.txt" || true
  done
  (cd "$work/$f/FLOOR" && valgrind --tool=callgrind -q \
    --callgrind-out-file="$work/cg-$f-warm-floor.out" \
    "$work/floor_warm_run" "${name[$f]}" FRASI.USO FRASI.USS >/dev/null 2>&1)
  printf '%s-warm-floor\t%s\n' "$f" "$(instructions "$work/cg-$f-warm-floor.out")" \
    >>"$work/callgrind.tsv"
done
for side in old new; do
  (cd "$work/cookies-$side" && valgrind --tool=callgrind -q \
    --callgrind-out-file="$work/cg-cookie-m-$side.out" \
    "$work/mottario-$side" -m Twain ./cookies >/dev/null 2>&1)
  printf 'cookie-m-%s\t%s\n' "$side" "$(instructions "$work/cg-cookie-m-$side.out")" \
    >>"$work/callgrind.tsv"
  callgrind_annotate --inclusive=no "$work/cg-cookie-m-$side.out" 2>/dev/null |
    head -45 >"$profiles/cookie-m-$side.txt" || true
done

# The functions whose instructions grew most from OLD to NEW, each kind of run taken in the
# run whose count is the median of its runs.
python3 - "$work" "$profiles" <<'EOF'
import os, re, statistics, subprocess, sys

work, profiles = sys.argv[1:3]


def functions(name):
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", name],
                          capture_output=True, text=True).stdout
    cost = {}
    for line in text.splitlines():
        m = re.match(r"\s*([0-9,]+) \([ 0-9.]+%\)\s+\S*?:(.*?)(?: \[.*\])?$", line)
        if m and "PROGRAM TOTALS" not in line:
            cost[m.group(2)] = cost.get(m.group(2), 0) + int(m.group(1).replace(",", ""))
    return cost


def median_run(prefix):
    totals = {}
    for n in sorted(os.listdir(work)):
        if n.startswith(prefix) and n.endswith(".out"):
            with open(os.path.join(work, n)) as f:
                for line in f:
                    if line.startswith(("summary:", "totals:")):
                        totals[n] = int(line.split()[1])
                        break
    if not totals:
        return None
    middle = statistics.median_low(totals.values())
    return os.path.join(work, next(n for n, t in totals.items() if t == middle))


kinds = sorted({n[3:n.rindex("-old")] for n in os.listdir(work)
                if n.startswith("cg-") and "-old" in n})
for kind in kinds:
    old, new = median_run("cg-%s-old" % kind), median_run("cg-%s-new" % kind)
    if not old or not new:
        continue
    a, b = functions(old), functions(new)
    rows = sorted(set(a) | set(b), key=lambda k: b.get(k, 0) - a.get(k, 0), reverse=True)
    with open(os.path.join(profiles, kind + "-grew.txt"), "w") as f:
        f.write("instructions before, after, after - before (%s against %s)\n" % (
            os.path.basename(new), os.path.basename(old)))
        for k in rows[:25]:
            f.write("%12d %12d %+12d  %s\n" % (a.get(k, 0), b.get(k, 0),
                                               b.get(k, 0) - a.get(k, 0), k[:160]))
EOF

# The test suites, each at -j15 in turn.
echo "== test suites, $test_rounds rounds" >&2
for ((round = 1; round <= test_rounds; round++)); do
  for side in old new; do
    start=$(date +%s.%N)
    ctest --test-dir "$slots/$side-build" -j 15 >"$work/ctest-$side-$round.log" 2>&1 || true
    end=$(date +%s.%N)
    printf '%s\t%s\t%s\n' "$side" "$start" "$end" >>"$work/ctest-wall.tsv"
  done
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
machine="$(nproc) cores (nproc), CPU \"$cpu\", Linux $(uname -r), \
$(findmnt -n -o FSTYPE -T "$work") for the files, $(date -u '+%Y-%m-%d %H:%M UTC'); load \
average $load_before before the timed rounds, $load_after after; ${elapsed} s of timing"
python3 - "$work" "$out" "$(git rev-parse --short "$old")" "$(git rev-parse --short "$new")" \
  "$machine" "$warm_rounds" "$first_rounds" "$cookie_rounds" "$callgrind_runs" "$test_rounds" \
  "$cookie_files" "$cookie_bytes" "$(wc -c <"$work/src-65535/FRASI.MOT")" \
  "$(wc -c <"$work/src-65535/FRASI.TXT")" "$profiles" <<'EOF'
import glob, os, re, statistics, sys

(work, out_name, old, new, machine, warm_rounds, first_rounds, cookie_rounds, cg_runs,
 test_rounds, cookie_files, cookie_bytes, cp437_bytes, utf8_bytes, profiles) = sys.argv[1:16]
GOAL_KB = 1229


def tsv(name):
    figures = {}
    path = os.path.join(work, name)
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                key, median, p90, peak = line.rstrip("\n").split("\t")
                figures[key] = (float(median), float(p90), int(peak))
    return figures


runs = {}
for name in ("warm.tsv", "first.tsv", "cookies.tsv"):
    runs.update(tsv(name))
counts = {}
with open(os.path.join(work, "callgrind.tsv")) as f:
    for line in f:
        key, value = line.rstrip("\n").split("\t")
        if value:
            counts.setdefault(key, []).append(int(value))
cg = {key: statistics.median(values) for key, values in counts.items()}

what = {"cp437-65535": "code page 437, 65,535 sayings", "utf8-65535": "UTF-8, 65,535 sayings",
        "cp437-1000": "code page 437, 1,000 sayings", "utf8-1000": "UTF-8, 1,000 sayings"}
files = list(what)


def ms(key):
    m, p90, _ = runs[key]
    return "%.3f (%.3f)" % (m, p90)


def met(ratio, goal):
    return "%.2fx%s" % (ratio, "" if ratio <= goal else " (missed)")


lines = ["Program and tests of %s (after) against %s (before). %s." % (new, old, machine), "",
         "Each command on its own copy of its files, in a folder of its own, taken in turns by "
         "bench/side_by_side: warm runs %s rounds, first runs %s, cookie runs %s. Phrase files "
         "from bench/make_sayings, CR LF: code page 437 (%s bytes at 65,535 sayings) and the "
         "same sayings in UTF-8 (%s bytes). Cookies: the %s files of Debian's `fortunes` "
         "package, %s bytes, copied." % (warm_rounds, first_rounds, cookie_rounds,
                                         "{:,}".format(int(cp437_bytes)),
                                         "{:,}".format(int(utf8_bytes)), cookie_files,
                                         "{:,}".format(int(cookie_bytes))), ""]
with open(os.path.join(work, "encodings.tsv")) as f:
    found = [line.rstrip("\n").split("\t") for line in f]
lines += ["What each build's test mode (`/T`) reports of the files: " + "; ".join(
    "%s, %s: %s" % (what[f], "before" if side == "old" else "after", text or "(no line)")
    for f, side, text in found) + ".", ""]

for kind, floor, goal in (("warm", "`floor_warm_run` (the warm run's file work by hand, C)", 1.1),
                          ("first", "`floor_count_scan` (`memchr` for CR over the file, C)", 1.3)):
    lines += ["%s run, median (p90), ms; floor %s; goal <= %.1fx the floor:" % (
        "Warm (valid usage table and index)" if kind == "warm" else
        "First (.USO and .USS deleted before each)", floor, goal), "",
        "| file | floor | before, %s | after, %s | after / before | before / floor | "
        "after / floor |" % (old, new), "|---|---|---|---|---|---|---|"]
    for f in files:
        fl, o, n = (runs["%s-%s-%s" % (f, kind, s)][0] for s in ("floor", "old", "new"))
        lines.append("| %s | %s | %s | %s | %.2fx | %s | %s |" % (
            what[f], ms("%s-%s-floor" % (f, kind)), ms("%s-%s-old" % (f, kind)),
            ms("%s-%s-new" % (f, kind)), n / o, met(o / fl, goal), met(n / fl, goal)))
    lines.append("")



def count(key):
    values = counts.get(key)
    if not values:
        return "?"
    text = "{:,.0f}".format(statistics.median(values))
    if len(values) > 1:
        text += " (%s to %s)" % ("{:,}".format(min(values)), "{:,}".format(max(values)))
    return text


lines += ["Instructions (callgrind, the program's user-space instructions; warm runs the median "
          "of %s, first runs of 3, their range in brackets (the saying drawn sets it)):"
          % cg_runs, "",
          "| run | floor | before | after | after / before |", "|---|---|---|---|---|"]
for kind in ("warm", "first"):
    for f in files:
        o, n = cg.get("%s-%s-old" % (f, kind)), cg.get("%s-%s-new" % (f, kind))
        fl = cg.get("%s-%s-floor" % (f, kind))
        lines.append("| %s run, %s | %s | %s | %s | %s |" % (
            kind, what[f], "{:,.0f}".format(fl) if fl else "", count("%s-%s-old" % (f, kind)),
            count("%s-%s-new" % (f, kind)), "%.2fx" % (n / o) if o and n else ""))
o, n = cg.get("cookie-m-old"), cg.get("cookie-m-new")
lines += ["| `-m Twain` over the cookies | | %s | %s | %s |" % (
    "{:,.0f}".format(o) if o else "?", "{:,.0f}".format(n) if n else "?",
    "%.2fx" % (n / o) if o and n else ""), ""]
faults = {}
if os.path.exists(os.path.join(work, "faults.tsv")):
    with open(os.path.join(work, "faults.tsv")) as f:
        for line in f:
            key, value = line.rstrip("\n").split("\t")
            if value.isdigit():
                faults.setdefault(key, []).append(int(value))
if faults:
    lines += ["Page faults of a warm run (minor faults, /usr/bin/time, median of 5): " + "; ".join(
        "%s %s before, %s after" % (what[f], statistics.median(faults.get(f + "-warm-old", [0])),
                                    statistics.median(faults.get(f + "-warm-new", [0])))
        for f in files) + ".", ""]

lines += ["Debian's cookies (copied), median (p90), ms:", "",
          "| run | before, %s | after, %s | after / before | `fortune` on its copy |" % (old, new),
          "|---|---|---|---|---|"]
for key, label in (("warm", "warm run (`mottario ./cookies`)"),
                   ("bare", "warm run, the folder by a bare name (`mottario cookies`)"),
                   ("first", "first run (state files deleted before each)"),
                   ("m", "`-m Twain`"), ("im", "`-i -m twain`")):
    o, n = runs["cookie-%s-old" % key], runs["cookie-%s-new" % key]
    peer = runs.get("cookie-%s-fortune" % key)
    lines.append("| %s | %s | %s | %.2fx | %s |" % (
        label, ms("cookie-%s-old" % key), ms("cookie-%s-new" % key), n[0] / o[0],
        ("%.3f (%.3f), %.2fx after / it" % (peer[0], peer[1], n[0] / peer[0])) if peer else ""))
lines.append("")

lines += ["Peak memory, KB (VmHWM at the program's exit; goal <= 1.2 MB, %s KB):" % "{:,}".format(
    GOAL_KB), "", "| run | before | after | goal |", "|---|---|---|---|"]
rows = [("%s run, %s" % (kind, what[f]), "%s-%s" % (f, kind))
        for kind in ("warm", "first") for f in files]
rows += [("cookies: warm run", "cookie-warm"), ("cookies: warm run, bare name", "cookie-bare"),
         ("cookies: first run", "cookie-first"),
         ("cookies: `-m Twain`", "cookie-m"), ("cookies: `-i -m twain`", "cookie-im")]
for label, key in rows:
    o, n = runs[key + "-old"][2], runs[key + "-new"][2]
    lines.append("| %s | %s | %s | %s |" % (
        label, "{:,}".format(o), "{:,}".format(n),
        "met" if max(o, n) <= GOAL_KB else "after: missed" if n > GOAL_KB else "before: missed"))
peers = [(k, v) for k, v in runs.items() if k.endswith("-fortune")]
if peers:
    lines.append("")
    lines.append("`fortune` on its copy, peak KB: " + ", ".join(
        "%s %s" % (k.replace("cookie-", "").replace("-fortune", ""), "{:,}".format(v[2]))
        for k, v in sorted(peers)) + ".")
lines.append("")

# The test suites: ctest's "Total Test time (real)" and each test's own time, summed.
suite = {}
for side in ("old", "new"):
    walls, totals, sums, results = [], [], [], []
    for name in sorted(glob.glob(os.path.join(work, "ctest-%s-*.log" % side))):
        text = open(name, errors="replace").read()
        total = re.search(r"Total Test time \(real\) =\s*([0-9.]+) sec", text)
        if total:
            totals.append(float(total.group(1)))
        sums.append(sum(float(t) for t in re.findall(
            r"Test\s+#\d+: .*?\s([0-9.]+) sec", text)))
        result = re.search(r"(\d+)% tests passed, (\d+) tests? failed out of (\d+)", text)
        if result:
            block = text.split("The following tests FAILED:", 1)
            failed = re.findall(r"^\s*\d+ - (\S+) \(", block[1], re.M) if len(block) > 1 else []
            skipped = re.findall(r"^\s*\d+ - (\S+) \((?:Skipped|Not Run|Disabled)\)", text, re.M)
            results.append("%s of %s failed%s%s" % (
                result.group(2), result.group(3),
                (" (" + ", ".join(failed) + ")") if failed else "",
                (", %d skipped" % len(skipped)) if skipped else ""))
    suite[side] = (totals, sums, results)
with open(os.path.join(work, "ctest-wall.tsv")) as f:
    for line in f:
        side, start, end = line.split("\t")
        suite.setdefault(side + "-wall", []).append(float(end) - float(start))


def median(values):
    return statistics.median(values) if values else float("nan")


lines += ["Test suites, ctest -j15, each side in turn, %s rounds (medians; the rounds' figures "
          "in brackets):" % test_rounds, "",
          "| figure | before, %s | after, %s | after / before |" % (old, new), "|---|---|---|---|"]
for label, o, n in (
        ("wall time of `ctest -j 15`, s", suite["old-wall"], suite["new-wall"]),
        ("ctest's total (real), s", suite["old"][0], suite["new"][0]),
        ("the tests' own times summed, s", suite["old"][1], suite["new"][1])):
    lines.append("| %s | %.1f (%s) | %.1f (%s) | %.2fx |" % (
        label, median(o), ", ".join("%.1f" % v for v in o), median(n),
        ", ".join("%.1f" % v for v in n), median(n) / median(o)))
lines.append("| tests | %s | %s | |" % (", ".join(sorted(set(suite["old"][2]))),
                                          ", ".join(sorted(set(suite["new"][2])))))


# The test groups (the name before the first dot) whose time, summed over their tests (the
# median of the rounds for each test), grew most; the whole list beside OUT.
def test_times(side):
    times = {}
    for name in glob.glob(os.path.join(work, "ctest-%s-*.log" % side)):
        for test, t in re.findall(r"Test\s+#\d+: (\S+) .*?\s([0-9.]+) sec",
                                  open(name, errors="replace").read()):
            times.setdefault(test, []).append(float(t))
    groups = {}
    for test, values in times.items():
        group = test.split(".", 1)[0]
        count, total = groups.get(group, (0, 0.0))
        groups[group] = (count + 1, total + statistics.median(values))
    return groups


a, b = test_times("old"), test_times("new")
grew = sorted(set(a) | set(b), key=lambda g: b.get(g, (0, 0))[1] - a.get(g, (0, 0))[1],
              reverse=True)
with open(os.path.join(profiles, "tests-grew.txt"), "w") as f:
    f.write("group: tests before, after; seconds summed before, after, after - before\n")
    for g in grew:
        (na, ta), (nb, tb) = a.get(g, (0, 0.0)), b.get(g, (0, 0.0))
        f.write("%s: %d, %d; %.1f, %.1f, %+.1f\n" % (g, na, nb, ta, tb, tb - ta))
lines += ["", "The test groups whose summed time grew most (seconds, before -> after, tests "
          "before -> after): " + "; ".join(
              "%s %.1f -> %.1f (%d -> %d)" % (g, a.get(g, (0, 0.0))[1], b.get(g, (0, 0.0))[1],
                                              a.get(g, (0, 0))[0], b.get(g, (0, 0))[0])
              for g in grew[:8]) + "."]
text = "\n".join(lines) + "\n"
print(text)
with open(out_name, "w") as f:
    f.write(text)
EOF
