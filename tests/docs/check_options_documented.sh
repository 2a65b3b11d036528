#!/bin/sh
# Every option that the option list of --help shows is described in the manual page and in the
# README, each found there as a whole word.
set -u
binary=$1
page=$2
readme=$3

# The first column of the option rows ("  -n N, --length N    ..."), one spelling a line,
# without the placeholder of its value.
list=$("$binary" --help) || {
  echo "$binary --help failed"
  exit 1
}
spellings=$(printf '%s\n' "$list" | sed -n '/^Opzioni:$/,/^$/p' | sed -n 's/^  \([-/][^ ].*\)$/\1/p' |
  sed 's/  .*//' | tr ',' '\n' | sed 's/^ *//; s/ .*//; s|^\(/C[TAS]\)n$|\1|')
if [ -z "$spellings" ]; then
  echo "no option found in the output of --help"
  exit 1
fi

manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null) || {
  echo "man failed on $page"
  exit 1
}

status=0
for spelling in $spellings; do
  case $spelling in
  # A colour switch, its number glued on: "/CTn", "/CT14", "/CT colour".
  /C?) pattern="(^|[^[:alnum:]-])$spelling(n|[0-9\$ ])" ;;
  *) pattern="(^|[^[:alnum:]-])$(printf '%s' "$spelling" | sed 's/[?]/[?]/g')([^[:alnum:]-]|$)" ;;
  esac
  if ! printf '%s\n' "$manual" | grep -Eq -- "$pattern"; then
    echo "$spelling is not in the manual page"
    status=1
  fi
  if ! grep -Eq -- "$pattern" "$readme"; then
    echo "$spelling is not in the README"
    status=1
  fi
done
exit $status
