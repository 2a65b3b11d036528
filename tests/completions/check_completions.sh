#!/bin/sh
# Installs the build into a temporary prefix and runs one shell's completion of mottario from
# where that shell looks for it, in a folder with a file, a folder and a file whose name begins
# with "-": every option of --help (made from the same table) completes, the colour numbers
# complete after a colour switch, file and folder names complete, nothing completes after an
# option whose value is a number or a pattern, and only names complete after "--".
# check_completions.sh SHELL BUILD_DIR BINARY SCRIPTS_DIR
set -u
shell=$1
build=$2
binary=$3
scripts=$4

# Where the shell (or bash's completion package) is not installed there is nothing to run: the
# test is skipped (exit 77).
if ! command -v "$shell" >/dev/null; then
  echo "$shell is not installed"
  exit 77
fi
if [ "$shell" = bash ] && [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
mkdir -p "$root/work/cartella" "$root/home" "$root/answers"
: >"$root/work/frasi.mot"
: >"$root/work/-x.mot"
cd "$root/work" || exit 1

# The queries, each what is typed after "mottario " before the completion key; the matches of
# query N go to answers/N, one a line.
set -- - / fr car "-c fr" /CT1 -cs "-n " "--length " "-m " "--match " "-sn " "-- -"
answers=$root/answers
case $shell in
bash) bash "$scripts/complete_bash.sh" "$prefix" "$answers" "$@" || exit 1 ;;
zsh) zsh -f "$scripts/complete_zsh.zsh" "$prefix" "$answers" "$@" || exit 1 ;;
fish)
  # shellcheck disable=SC2016 # the script is fish's, its variables fish's own
  HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local \
    XDG_DATA_DIRS=$prefix/share PATH=$prefix/bin:$PATH fish -c '
    for n in (seq 2 (count $argv))
      complete -C "mottario $argv[$n]" | string split -f1 \t >$argv[1]/(math $n - 1)
    end
    true' "$answers" "$@" || exit 1
  ;;
esac

# The matches of query N, one a line (zsh's quoting of "?" taken off).
matches() {
  sed 's/\\//g' "$answers/$1"
}

# The first column of the option rows of --help, one word a line, without its value.
options=$("$binary" --help | sed -n '/^Opzioni:$/,/^[^ ]/p' | sed -n 's/^  \([-/][^ ].*\)$/\1/p' |
  sed 's/  .*//' | tr ',' '\n' | sed 's/^ *//; s/ .*//; s|^\(/C[TAS]\)n$|\1|')
if [ -z "$options" ]; then
  echo "no option found in the output of --help"
  exit 1
fi

status=0
# expect N WORDS: each of the words is among the matches of query N.
expect() {
  for wanted in $2; do
    if ! matches "$1" | grep -Fxq -- "$wanted"; then
      echo "$shell: \"mottario $(query "$1")\" does not complete $wanted;" \
        "it completes: $(matches "$1" | tr '\n' ' ')"
      status=1
    fi
  done
}
# refuse N WORDS: none of the words is among the matches of query N.
refuse() {
  for unwanted in $2; do
    if matches "$1" | grep -Fxq -- "$unwanted"; then
      echo "$shell: \"mottario $(query "$1")\" completes $unwanted"
      status=1
    fi
  done
}
queries=$(printf '%s\n' "$@")
query() {
  printf '%s\n' "$queries" | sed -n "$1p"
}

for option in $options; do
  case $option in
  -*) expect 1 "$option" ;;
  *) expect 2 "$option" ;;
  esac
done
expect 3 frasi.mot
if ! matches 4 | grep -Eq '^cartella/?$'; then
  echo "$shell: \"mottario car\" does not complete the folder cartella;" \
    "it completes: $(matches 4 | tr '\n' ' ')"
  status=1
fi
expect 5 frasi.mot
expect 6 "/CT1 /CT10 /CT15"
expect 7 "-cs0 -cs7"
refuse 7 -cs8
for n in 8 9 10 11 12; do
  refuse $n "frasi.mot cartella cartella/ -x.mot"
done
expect 13 -x.mot
refuse 13 "--short -s --"
exit $status
