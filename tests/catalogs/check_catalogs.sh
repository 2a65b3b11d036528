#!/bin/sh
# The message catalogs: the template holds every text the sources ask for and no other; each
# catalog translates every text of the template, none of them fuzzy or left over, compiles
# without a complaint, and keeps in each translation what the program fills in or acts on.
set -eu
source=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/scripts/update-catalogs.sh" "$work/current.pot"
template=$source/po/mottario.pot
if ! msgcmp --use-untranslated "$work/current.pot" "$template" ||
  ! msgcmp --use-untranslated "$template" "$work/current.pot"; then
  echo "po/mottario.pot is not the sources' template: run scripts/update-catalogs.sh" >&2
  exit 1
fi
status=0
for catalog in "$source"/po/*.po; do
  # Untranslated and fuzzy entries do not count as translations for msgcmp.
  msgcmp "$catalog" "$template" || status=1
  if [ -n "$(msgattrib --only-fuzzy "$catalog")" ] || [ -n "$(msgattrib --only-obsolete "$catalog")" ]; then
    echo "$catalog has fuzzy or obsolete entries" >&2
    status=1
  fi
  msgfmt --check --output-file=/dev/null "$catalog" || status=1
  msgexec --input="$catalog" sh "$here/same_codes.sh" || status=1
done
exit $status
