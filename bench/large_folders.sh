#!/usr/bin/env bash
# First and warm runs over folders of many cookie files, side by side with another build:
# BEFORE=PROGRAM bench/large_folders.sh [BUILD_DIR]
#
# For folders of 100, 1,000 and 10,000 cookie files of two cookies each, every program takes
# in turns, one run of each per round, on its own copy of the folder:
#   first: the folder's usage and index files deleted beforehand, so that the run counts every
#          file and writes both state files of each beside it;
#   warm:  the run after it, with every state file in place.
# Each run's time is taken from the shell's clock around it (a fork and an exec included).
# The medians and the ratios of BEFORE's to this build's, with how many files of the folder
# each build read (the state files it left beside them, halved), go to
# BUILD_DIR/bench-large-folders.md with the machine and the date. ROUNDS sets the rounds of
# the smaller folders (default 7); the folder of 10,000 takes three.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build-bench}

# A build folder configured already (the one the tests run from, say) is built as it is.
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 4 --target mottario >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/mottario-folders.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
names=(after)
cp "$build/mottario" "$work/mottario-after"
if [[ -n ${BEFORE:-} ]]; then
  cp "$BEFORE" "$work/mottario-before"
  names+=(before)
fi

# The folder of n cookie files under dir: c00000, c00001 and so on.
make_folder() {
  local dir=$1 n=$2 i
  mkdir -p "$dir"
  for ((i = 0; i < n; i++)); do
    printf -v name 'c%05d' "$i"
    printf 'Biscotto %s\n%%\nAltro biscotto %s\n%%\n' "$name" "$name" >"$dir/$name"
  done
}

# Microseconds that one run of the program over the folder takes.
timed_run() {
  local program=$1 dir=$2 start end
  start=$(date +%s%N)
  HOME="$work/home" XDG_STATE_HOME="$work/home/state" "$program" "$dir" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() {
  sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

sizes=(100 1000 10000)
declare -A rounds=([100]=${ROUNDS:-7} [1000]=${ROUNDS:-7} [10000]=3)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
for n in "${sizes[@]}"; do
  make_folder "$work/source-$n" "$n"
  for name in "${names[@]}"; do cp -r "$work/source-$n" "$work/$name-$n"; done
  echo "== $n files"
  for ((round = 0; round < rounds[$n]; round++)); do
    for name in "${names[@]}"; do
      dir="$work/$name-$n"
      find "$dir" -name '*.uso' -delete -o -name '*.uss' -delete
      timed_run "$work/mottario-$name" "$dir" >>"$work/first-$name-$n"
      timed_run "$work/mottario-$name" "$dir" >>"$work/warm-$name-$n"
    done
  done
  for name in "${names[@]}"; do
    read_files=$(($(find "$work/$name-$n" -name '*.uso' | wc -l)))
    printf '%s %s %s\n' "$(median <"$work/first-$name-$n")" \
      "$(median <"$work/warm-$name-$n")" "$read_files" >"$work/result-$name-$n"
  done
  rm -rf "$work/source-$n"
  for name in "${names[@]}"; do rm -rf "${work:?}/$name-$n"; done
done
elapsed=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
commit=$(git -C "$source_dir" log -1 --format=%h)
out="$build/bench-large-folders.md"
{
  echo "$(nproc) cores (nproc), CPU \"$cpu\", Linux $(uname -r), this build from commit $commit,"
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'); load average $load_before before, $load_after after;"
  echo "${elapsed} s of timing. Medians in milliseconds."
  echo
  if [[ ${#names[@]} -eq 2 ]]; then
    echo "| files | first, before | first, this | ratio | warm, before | warm, this | ratio | files read, before | files read, this |"
    echo "|------:|--------------:|------------:|------:|-------------:|-----------:|------:|-------------------:|-----------------:|"
  else
    echo "| files | first | warm | files read |"
    echo "|------:|------:|-----:|-----------:|"
  fi
  for n in "${sizes[@]}"; do
    read -r first warm files <"$work/result-after-$n"
    if [[ ${#names[@]} -eq 2 ]]; then
      read -r first_b warm_b files_b <"$work/result-before-$n"
      awk -v n="$n" -v f="$first" -v w="$warm" -v fb="$first_b" -v wb="$warm_b" \
        -v r="$files" -v rb="$files_b" 'BEGIN {
          printf "| %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %d | %d |\n",
            n, fb / 1000, f / 1000, fb / f, wb / 1000, w / 1000, wb / w, rb, r }'
    else
      awk -v n="$n" -v f="$first" -v w="$warm" -v r="$files" 'BEGIN {
          printf "| %d | %.1f | %.1f | %d |\n", n, f / 1000, w / 1000, r }'
    fi
  done
} >"$out"
cat "$out"
