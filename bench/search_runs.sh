#!/usr/bin/env bash
# The search (-m) timed side by side with the program of an earlier commit and with grep -E:
# bench/search_runs.sh OLD [ROUNDS] [OUT]
#
# Builds this tree and the commit OLD (Release, from a copy of its files made by git archive)
# and copies Debian's cookie files (/usr/share/games/fortunes, the fortunes packages) into a
# folder of their own. Then bench/side_by_side takes in turns, one run of each per round:
# grep -E over the copies (the floor), and each program searching them for a plain word, with
# case ignored, and for a Cyrillic word; and, for this tree's program alone, the expression
# that backtracks without end, (a*)*\1x, over 1,000 lines of 79 "a" (an "x" is missing, so it
# fails at once) and over 1,000 lines of 77 "a" and "bx" (it reaches its bound on the second
# saying and stops). The earlier program takes that one once, under a time limit, untimed by
# the rounds. The figures go to OUT (default build-bench/search-runs.md).
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 1)); then
  echo "usage: bench/search_runs.sh OLD [ROUNDS] [OUT]" >&2
  exit 2
fi
old=$(git rev-parse --short "$1^{commit}")
rounds=${2:-50}
out=${3:-build-bench/search-runs.md}
build="build-bench"
data=/usr/share/games/fortunes
if [ ! -d "$data" ]; then
  echo "no cookie files under $data (install the fortunes packages)" >&2
  exit 2
fi

scripts/install-deps.sh python3
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario side_by_side >/dev/null
build=$(cd "$build" && pwd)
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

work=$(mktemp -d /tmp/mottario-search.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/old-src" "$work/home"
git archive "$old" | tar -x -C "$work/old-src"
cmake -S "$work/old-src" -B "$work/build-old" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$work/build-old" -j 4 --target mottario >/dev/null

cp -r "$data" "$work/cookies"
find "$work/cookies" -name '*.dat' -delete
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
with open(work + "/AAA.MOT", "w") as f:
    f.write(("a" * 79 + "\r\n") * 1000)
with open(work + "/AAX.MOT", "w") as f:
    f.write("aax\r\n" + ("a" * 77 + "bx\r\n") * 999)
EOF

export HOME="$work/home" XDG_STATE_HOME="$work/home/state"
new="$build/mottario"
prior="$work/build-old/mottario"
args=(-n "grep-E-twain" -d "$work" "grep -r -E -i twain cookies")
for side in old new; do
  program=$([ "$side" = old ] && echo "$prior" || echo "$new")
  args+=(-n "twain-$side" -d "$work" "$program -m Twain cookies")
  args+=(-n "i-twain-$side" -d "$work" "$program -i -m twain cookies")
  # A program that shows Cyrillic as plain forms finds nothing (status 1).
  found=0
  (cd "$work" && "$program" -m Ленин cookies >/dev/null) || found=$?
  args+=(-n "lenin-$side" -d "$work" -s "$found" "$program -m Ленин cookies")
done
args+=(-n "grep-E-backtrack" -d "$work" -s 1 "grep -E (a*)*\\1x AAA.MOT")
args+=(-n "backtrack-no-x-new" -d "$work" -s 1 "$new -m (a*)*\\1x AAA.MOT")
args+=(-n "backtrack-bound-new" -d "$work" -s 2 "$new -m (a*)*\\1x AAX.MOT")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/bench/side_by_side" --tsv "$work/runs.tsv" "$rounds" "${args[@]}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The earlier program on the backtracking expression: once, for at most 60 seconds.
start=$(date +%s.%N)
status=0
(cd "$work" && timeout 60 "$prior" -m '(a*)*\1x' AAA.MOT >/dev/null) || status=$?
prior_backtrack=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" \
  "$start" "$(date +%s.%N)")

python3 - "$work" "$out" "$old" "$rounds" "$load_before" "$load_after" "$prior_backtrack" \
  "$status" <<'EOF'
import sys
work, out_name, old, rounds, before, after, prior_seconds, prior_status = sys.argv[1:9]
runs = {}
with open(work + "/runs.tsv") as f:
    for line in f:
        name, median, p90, peak = line.rstrip("\n").split("\t")
        runs[name] = (float(median), float(p90), int(peak))
lines = ["-m over a copy of /usr/share/games/fortunes, %s rounds taken in turns; load average "
         "%s before, %s after." % (rounds, before, after), "",
         "| search | %s median (p90) | this tree median (p90) | this / %s | peak memory, %s / "
         "this |" % (old, old, old), "|---|---|---|---|---|"]
for run, what in (("twain", "-m Twain"), ("i-twain", "-i -m twain"), ("lenin", "-m Ленин")):
    o, n = runs[run + "-old"], runs[run + "-new"]
    lines.append("| %s | %.1f ms (%.1f) | %.1f ms (%.1f) | %.2fx | %d KB / %d KB |"
                 % (what, o[0], o[1], n[0], n[1], n[0] / o[0], o[2], n[2]))
g = runs["grep-E-twain"]
lines += ["", "grep -r -E -i twain over the same copies: %.1f ms (%.1f), %d KB." % g, ""]
lines += ["| (a*)*\\1x | median (p90) | peak memory |", "|---|---|---|"]
for run, what in (("grep-E-backtrack", "grep -E, 1,000 lines of 79 a"),
                  ("backtrack-no-x-new", "this tree, 1,000 lines of 79 a"),
                  ("backtrack-bound-new", "this tree, 1,000 lines of 77 a and bx (stops, 2)")):
    r = runs[run]
    lines.append("| %s | %.1f ms (%.1f) | %d KB |" % (what, r[0], r[1], r[2]))
lines += ["", "%s, 1,000 lines of 79 a, once: %.1f s, exit status %s%s." % (
    old, float(prior_seconds), prior_status,
    " (stopped by the 60-second limit)" if prior_status == "124" else "")]
with open(out_name, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
EOF
