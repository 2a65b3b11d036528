#!/usr/bin/env zsh
# Types "mottario QUERY" for each query at one interactive zsh, whose completion system finds
# mottario's completion in the prefix's vendor folder, and completes the last word: the
# matches of query N, one a line, go to OUT/N. complete_zsh.zsh PREFIX OUT QUERY...
prefix=$1
out=$2
shift 2

zmodload zsh/zpty
zpty shell TERM=xterm zsh -f -i
zpty -w shell "PS1='> '; LISTMAX=100000; unsetopt autolist listbeep beep"
zpty -w shell "fpath=(${(q)prefix}/share/zsh/vendor-completions \$fpath)"
zpty -w shell 'autoload -Uz compinit && compinit -u -D'
# Each match added goes to the file named in $matches, but for the completion system's own
# gathering of matches (-O, -A, -D), which adds none.
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-[OAD]* ]]; then
    builtin compadd "$@"
    return
  fi
  local -a added
  builtin compadd -A added "$@"
  (( $#added )) && print -rl -- $added >> $matches
  builtin compadd "$@"
}'
# A key that completes, then shows a mark under the line once the completion is over.
zpty -w shell 'complete-then-mark() { zle complete-word; zle -M __DO""NE__; }'
zpty -w shell 'zle -N complete-then-mark && bindkey "^T" complete-then-mark'
n=0
for query in "$@"; do
  n=$((n + 1))
  : >"$out/$n"
  zpty -w shell "matches=${(q)out}/$n"
  zpty -w -n shell "mottario $query"$'\C-t'
  zpty -r shell line '*__DONE__*' >/dev/null
  zpty -w shell $'\C-u'
done
zpty -d shell
