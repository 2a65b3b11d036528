#!/bin/sh
# The options that --help lists (made from the option table) are exactly those that the
# manual page's OPTIONS section and the README's list under "Using it" describe, each heading
# an entry of its own; every option that one lists and another does not is named. Spellings
# are compared as the program reads them: an old switch after "/" or "-" alike, in any case
# ("/H" is "-h"), a colour switch without its "n".
# check_options_documented.sh BINARY MANUAL_PAGE README
set -u
binary=$1
page=$2
readme=$3

# One spelling a line, as typed without a value, made comparable.
normalised() {
  sed 's|^\(/C[TAS]\)n$|\1|' | sed '/^--/!{s|^/|-|; y/ABCDEFGHIJKLMNOPQRSTUVWXYZ/abcdefghijklmnopqrstuvwxyz/;}' |
    sort -u
}

# The first column of the option rows of --help ("  -n N, --length N    ...").
list=$("$binary" --help) || {
  echo "$binary --help failed"
  exit 1
}
from_help=$(printf '%s\n' "$list" | sed -n '/^Opzioni:$/,/^[^ ]/p' |
  sed -n 's/^  \([-/][^ ].*\)$/\1/p' | sed 's/  .*//' | tr ',' '\n' | sed 's/^ *//; s/ .*//' |
  normalised)

# The tag line of each .TP entry of the OPTIONS section (OPZIONI in the Italian page), its
# words that begin with "-" or "/".
from_page=$(sed -n '/^\.SH \(OPTIONS\|OPZIONI\)$/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p;}' |
  sed 's/\\-/-/g; s/\\f[IBRP]//g; s/"/ /g; s/^\.[A-Z]* //' | tr ',' ' ' | tr ' ' '\n' |
  grep -E '^[-/][^ ]' | normalised)

# The head of each entry of the README's list of options ("- `-s`/`--short`, `-l`: ..."): its
# words in backquotes before the first ": ".
quote=$(printf '\140')
from_readme=$(sed -n '/^## Using it/,/^### /p' "$readme" | grep "^- $quote" |
  sed "s/$quote: .*/$quote/" | grep -o "${quote}[^${quote}]*${quote}" | tr -d "$quote" |
  sed 's/ .*//' | grep -E '^[-/]' | normalised)

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$from_help" >"$work/help"
# compare WHERE SPELLINGS: each spelling of --help that WHERE lacks, and each that it has
# beyond them, is named.
compare() {
  printf '%s\n' "$2" | sed '/^$/d' >"$work/other"
  grep -Fvxf "$work/other" "$work/help" | sed "s|\$| is listed by --help but not in $1|" >"$work/missing"
  grep -Fvxf "$work/help" "$work/other" | sed "s|\$| is in $1 but not listed by --help|" >"$work/extra"
  if [ -s "$work/missing" ] || [ -s "$work/extra" ]; then
    cat "$work/missing" "$work/extra"
    status=1
  fi
}
if [ -z "$from_help" ]; then
  echo "no option found in the output of --help"
  exit 1
fi
compare "the manual page's OPTIONS" "$from_page"
compare "the README's list of options" "$from_readme"
exit $status
