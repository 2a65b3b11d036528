#!/usr/bin/env bash
# The program of this tree beside another build of it (the one before the Unicode sayings),
# in the same rounds: bench/unicode_runs.sh OTHER_MOTTARIO [ROUNDS]
#
# Runs, each against its floor from bench/RESULTS.md: the warm run of a code page 437 file of
# 65,535 sayings (bench/make_sayings) and of the same file in UTF-8 (iconv), against
# bench/floor_warm_run; the first run of each (.USO and .USS deleted before it), against
# bench/floor_count_scan (memchr over the file). Needs the bench build (build-bench, with
# -DMOTTARIO_BENCH=ON) and this tree's build/mottario.
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(realpath "$1")
rounds=${2:-200}
this=$(realpath build/mottario)
bench=build-bench/bench
work=$(mktemp -d /tmp/mottario-unicode.XXXXXX)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor_warm_run" bench/floor_warm_run.c
cc -O2 -static -o "$work/floor_count_scan" bench/floor_count_scan.c
"$bench/make_sayings" "$work/FRASI.MOT"
iconv -f CP437 -t UTF-8 "$work/FRASI.MOT" >"$work/UTF8.TXT"

args=()
for kind in cp437 utf8; do
  file=FRASI.MOT
  [ "$kind" = utf8 ] && file=UTF8.TXT
  base=${file%.*}
  for side in floor this other; do
    for run in warm first; do
      dir="$work/$kind-$side-$run"
      mkdir -p "$dir"
      cp -p "$work/$file" "$dir/"
    done
  done
  # The usage and index files the warm runs start from.
  (cd "$work/$kind-this-warm" && "$this" "$file" >/dev/null)
  cp -p "$work/$kind-this-warm/$base".US? "$work/$kind-other-warm/"
  cp -p "$work/$kind-this-warm/$base".US? "$work/$kind-floor-warm/"
  args+=(-n "$kind-warm-floor" -d "$work/$kind-floor-warm"
    "$work/floor_warm_run $file $base.USO $base.USS"
    -n "$kind-warm-this" -d "$work/$kind-this-warm" "$this $file"
    -n "$kind-warm-before" -d "$work/$kind-other-warm" "$other $file"
    -n "$kind-first-floor" -d "$work/$kind-floor-first" "$work/floor_count_scan $file"
    -n "$kind-first-this" -d "$work/$kind-this-first" -p "rm -f $base.USO $base.USS"
    "$this $file"
    -n "$kind-first-before" -d "$work/$kind-other-first" -p "rm -f $base.USO $base.USS"
    "$other $file")
done
"$bench/side_by_side" "$rounds" "${args[@]}"
