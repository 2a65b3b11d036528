#!/bin/sh
# Installs the build into a temporary prefix and checks that every manual page lands in its
# language's man1 folder (English in man1, Italian in it/man1), compressed as Debian has them,
# the same as in the source tree; and that man, given the prefix's pages, shows the page of the
# language it is asked for.
set -eu
build=$1
source=$2
mandir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for page in mottario.1 mottario-pack.1 it/mottario.1 it/mottario-pack.1; do
  folder=$(dirname "$page" | sed 's|^\.$||; s|.$|&/|')
  installed=$prefix/$mandir/${folder}man1/$(basename "$page").gz
  if ! gzip -dc "$installed" | cmp "$source/docs/$page" -; then
    echo "$page is not installed as $installed"
    status=1
  fi
done
# man finds each language's page where it looks: the English one in the prefix's folder under the
# C locale, the Italian one in its it folder, and there by itself under an Italian locale where
# the machine has one generated (man-db follows only a locale it can set).
shows() {
  heading=$1
  shift
  shown=$(env MANWIDTH=80 "$@" mottario 2>/dev/null | col -b)
  if ! printf '%s\n' "$shown" | grep -qx "$heading"; then
    echo "$* mottario does not show the page with the heading $heading"
    status=1
  fi
}
shows NAME LC_ALL=C man -M "$prefix/$mandir"
shows NOME LC_ALL=C man -M "$prefix/$mandir/it"
italian=$(locale -a 2>/dev/null | grep -i -m1 '^it_IT\.utf-\?8$' || true)
if [ -n "$italian" ]; then
  shows NOME LC_ALL="$italian" man -M "$prefix/$mandir"
fi
exit $status
