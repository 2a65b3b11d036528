#!/usr/bin/env bash
# The link order file against the program linked with it: link_order_test.sh NM PROGRAM FILE
#
# The linker passes over the names of the file that the program lacks without a word, so a
# file left behind by renamed or removed functions, or an order the link no longer applies,
# would show only in the benchmarks. Fails unless at least 90% of the file's names are
# symbols of the program and at least 90% of the functions among them lie in the first half
# of its text, where the order puts them.
set -euo pipefail
nm=$1
program=$2
order=$3
remake="remake it with tools/make_link_order.sh and commit it"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v -e '^#' -e '^[[:space:]]*$' "$order" | LC_ALL=C sort -u >"$work/names"
"$nm" --defined-only "$program" | awk 'NF == 3' >"$work/symbols"
awk '{print $3}' "$work/symbols" | LC_ALL=C sort -u >"$work/program"

total=$(wc -l <"$work/names")
if ((total == 0)); then
  echo "FAIL: $order holds no names: $remake" >&2
  exit 1
fi
LC_ALL=C comm -23 "$work/names" "$work/program" >"$work/missing"
missing=$(wc -l <"$work/missing")
echo "$((total - missing)) of $total names of $order are symbols of $program"
if ((missing * 10 > total)); then
  echo "FAIL: $missing names are not symbols of the program, among them:" >&2
  head -n 10 "$work/missing" >&2
  echo "The file has gone stale: $remake" >&2
  exit 1
fi

# The text's first and last function, by address (nm writes addresses of one width).
awk '$2 ~ /^[tTwW]$/ {print $1}' "$work/symbols" | LC_ALL=C sort >"$work/text"
first=$(head -n 1 "$work/text")
last=$(tail -n 1 "$work/text")
printf -v half '%016x' $(((16#$first + 16#$last) / 2))
read -r functions early < <(awk -v half="$half" '
  NR == FNR { wanted[$1] = 1; next }
  $2 ~ /^[tTwW]$/ && ($3 in wanted) { n++; if ($1 < half) early++ }
  END { print n + 0, early + 0 }' "$work/names" "$work/symbols")
echo "$early of the file's $functions functions lie in the first half of the text"
if ((functions == 0 || (functions - early) * 10 > functions)); then
  echo "FAIL: the program's text is not laid out in the order of $order: is it linked with" \
    "ld.lld --symbol-ordering-file? If the names changed, $remake" >&2
  exit 1
fi
