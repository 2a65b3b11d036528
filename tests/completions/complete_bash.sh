#!/usr/bin/env bash
# Completes the last word of "mottario QUERY" for each query, with mottario's completion
# loaded by bash-completion from the prefix's share folder: the matches of query N, one a line,
# go to OUT/N. complete_bash.sh PREFIX OUT QUERY...
set -u
prefix=$1
out=$2
shift 2
export XDG_DATA_DIRS=$prefix/share
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
if ! __load_completion mottario; then
  echo "bash-completion finds no completion of mottario under $prefix/share" >&2
  exit 1
fi
function=$(complete -p mottario | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
n=0
for query in "$@"; do
  n=$((n + 1))
  read -ra COMP_WORDS <<<"mottario $query"
  [[ $query == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="mottario $query"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" mottario "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  if ((${#COMPREPLY[@]})); then
    printf '%s\n' "${COMPREPLY[@]}" >"$out/$n"
  else
    : >"$out/$n"
  fi
done
