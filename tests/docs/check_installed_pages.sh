#!/bin/sh
# Installs the build into a temporary prefix and checks that both manual pages land in the
# prefix's man1 folder, compressed as Debian has them, the same as in the source tree.
set -eu
build=$1
source=$2
mandir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for page in mottario.1 mottario-pack.1; do
  installed=$prefix/$mandir/man1/$page.gz
  if ! gzip -dc "$installed" | cmp "$source/docs/$page" -; then
    echo "$page is not installed as $installed"
    exit 1
  fi
done
