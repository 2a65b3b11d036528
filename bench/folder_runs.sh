#!/usr/bin/env bash
# Warm and first runs over whole folders against one file's warm run and a read of the files:
# bench/folder_runs.sh [BUILD_DIR]
#
# The folders: Debian's fortune folder as installed (/usr/share/games/fortunes, with whatever
# language packages lie in it), and folders of 100, 1,000 and 10,000 cookie files of two
# cookies each (with strfile's .dat beside each, as fortune needs them). For each, in turns
# (bench/side_by_side, one run of each command per round):
#   warm:  a copy of one of its files alone (the floor; a copy, as a run of the file itself
#          would have the folder's next run count it again), the folder, and Debian's fortune
#          over the folder;
#   first: cat of the files a run reads to /dev/null (the floor), and the folder's first run
#          (the summary and every state file deleted before each run).
# The state folder is one of the script's own; a generated folder keeps its state files beside
# its cookie files, Debian's folder in the state folder. ROUNDS sets the warm rounds (default
# 300; the first runs take a tenth as many, and three at 10,000 files). The tables go to
# BUILD_DIR/bench-folder-runs.md with the machine and the date.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario side_by_side >/dev/null
build=$(cd "$build" && pwd)
program="$build/mottario"
side_by_side="$build/bench/side_by_side"
fortune=/usr/games/fortune
strfile=/usr/bin/strfile
debian=/usr/share/games/fortunes
rounds=${ROUNDS:-300}

work=$(mktemp -d /tmp/mottario-folder-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME"

# The folder of n cookie files under dir, c00000 and so on, each with its .dat where strfile
# is installed.
make_folder() {
  local dir=$1 n=$2 i name
  mkdir -p "$dir"
  for ((i = 0; i < n; i++)); do
    printf -v name 'c%05d' "$i"
    printf 'Biscotto %s\n%%\nAltro biscotto %s\n%%\n' "$name" "$name" >"$dir/$name"
    if [[ -x $strfile ]]; then "$strfile" -s "$dir/$name"; fi
  done
}

# The files a run over the folder reads, by their names in it (cat runs there, so that the
# command stays within the system's bound on one argument): regular files (links followed)
# directly in it, not hidden, not .dat, .u8 or state files.
members() {
  local f
  for f in "$1"/*; do
    case ${f##*/} in .* | *.dat | *.u8 | *.uso | *.uss | *.uco | *.ucs) continue ;; esac
    if [[ -f $f ]]; then printf '%s ' "${f##*/}"; fi
  done
}

# Deletes what a first run makes: the state folder, and the state files beside the folder's.
cat >"$work/forget.sh" <<EOF
#!/bin/sh
rm -rf "$XDG_STATE_HOME"
find "\$1" -maxdepth 1 \\( -name '*.uso' -o -name '*.uss' \\) -delete
EOF
chmod +x "$work/forget.sh"

out="$build/bench-folder-runs.md"
: >"$out"
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# One folder's warm and first runs; its label, the folder and one file of it.
measure() {
  local label=$1 dir=$2 file=$3 first_rounds=$4
  local one="$work/one/${file##*/}"
  rm -rf "$work/one"
  mkdir -p "$work/one"
  cp -L "$file" "$one"
  local -a warm=(-n "one file ($(basename "$one")), warm" "$program $one"
    -n "the folder, warm" "$program $dir")
  if [[ -x $fortune ]]; then warm+=(-n "fortune over the folder" "$fortune $dir"); fi
  "$program" "$one" >/dev/null
  "$program" "$dir" >/dev/null
  echo "== $label: warm" >&2
  "$side_by_side" --tsv "$work/warm.tsv" "$rounds" "${warm[@]}" >&2
  echo "== $label: first" >&2
  "$side_by_side" --warmup 2 --tsv "$work/first.tsv" "$first_rounds" \
    -n "cat of its files" -d "$dir" "cat $(members "$dir")" \
    -n "the folder, first run" -p "$work/forget.sh $dir" "$program $dir" >&2
  {
    echo "### $label ($(wc -w <<<"$(members "$dir")") files read)"
    echo
    echo "| run | median ms | p90 ms | peak KB | ratio to the floor |"
    echo "|---|---:|---:|---:|---:|"
    awk -F'\t' 'NR == 1 {floor = $2} {printf "| %s | %.3f | %.3f | %s | %.2fx |\n",
      $1, $2, $3, $4, $2 / floor}' "$work/warm.tsv"
    awk -F'\t' 'NR == 1 {floor = $2} {printf "| %s | %.3f | %.3f | %s | %.2fx |\n",
      $1, $2, $3, $4, $2 / floor}' "$work/first.tsv"
    echo
  } >>"$out"
}

measure "Debian's fortune folder" "$debian" "$debian/literature" $((rounds / 10))
for n in 100 1000 10000; do
  make_folder "$work/folder-$n" "$n"
  first_rounds=$((rounds / 10))
  if ((n == 10000)); then first_rounds=3; fi
  measure "$n cookie files" "$work/folder-$n" "$work/folder-$n/c00000" "$first_rounds"
  rm -rf "${work:?}/folder-$n"
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
commit=$(git -C "$source_dir" log -1 --format=%h)
{
  echo
  echo "$(nproc) cores, CPU \"$cpu\", Linux $(uname -r), commit $commit,"
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'); load average $load_before before,"
  echo "$(cut -d' ' -f1-3 /proc/loadavg) after; $(($(date +%s) - started)) s of timing."
} >>"$out"
cat "$out"
