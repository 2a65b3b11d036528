#!/usr/bin/env bash
# A warm run named by a lower-case absolute path against the same run named in the current
# folder: bench/name_lookup.sh [BUILD_DIR]
#
# The phrase file lies three lower-case folders deep, beside 2,000 other entries in the first
# of them, as in a home folder. Each run is counted for the directory listings it makes
# (getdents64 under strace: a name typed as it lies on disk needs none) and timed with
# bench/side_by_side, the two commands in turns, medians of 1,000 rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

scripts/install-deps.sh strace >/dev/null
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_BENCH=ON -DMOTTARIO_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario side_by_side >/dev/null
build=$(cd "$build" && pwd)
program="$build/mottario"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/home/utente/frasi"
mkdir -p "$folder"
for i in $(seq 1 2000); do : >"$work/home/voce$i"; done
for i in $(seq 1 200); do printf 'Detto numero %d. (Autore)\r\n' "$i"; done >"$folder/frasi.mot"
cd "$folder"
"$program" "$folder/frasi.mot" >/dev/null  # the first run writes the index and usage files

listings() {
  strace -f -qq -e trace=getdents64 "$@" 2>&1 >/dev/null | grep -c getdents64 || true
}
echo "| run | getdents64 calls |"
echo "|---|---|"
echo "| \`mottario $folder/frasi.mot\` | $(listings "$program" "$folder/frasi.mot") |"
echo "| \`mottario frasi.mot\` (in its folder) | $(listings "$program" frasi.mot) |"
echo "| \`mottario $folder/FRASI.MOT\` (another case) | $(listings "$program" "$folder/FRASI.MOT") |"
echo
"$build/bench/side_by_side" 1000 "$program frasi.mot" "$program $folder/frasi.mot"
