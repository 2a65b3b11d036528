#!/usr/bin/env bash
# Makes the template of the message catalogs (po/mottario.pot) from the sources and brings each
# catalog (po/*.po) into step with it: scripts/update-catalogs.sh [TEMPLATE]. Given a file name,
# it only writes the template there, as the test that the committed one is current does.
#
# The program's texts are code page 437 in the sources; the catalogs hold them in UTF-8. The
# sources are read as ISO-8859-1, whose characters keep each byte's value, then turned back
# into those bytes and read as code page 437.
set -euo pipefail
cd "$(dirname "$0")/.."
template=${1:-po/mottario.pot}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(find src tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
xgettext --language=C++ --from-code=ISO-8859-1 --sort-output --no-wrap --add-location=file \
  --keyword= --keyword=Italian --keyword=Text --keyword=Translate:2 --keyword=Said:2 \
  --flag=Italian:1:no-c-format --flag=Text:1:no-c-format --flag=Translate:2:no-c-format \
  --flag=Said:2:no-c-format \
  --package-name=mottario --msgid-bugs-address= \
  -o "$work/latin1.pot" "${sources[@]}" 2>"$work/xgettext.log" ||
  { cat "$work/xgettext.log" >&2; exit 1; }
msgconv --no-wrap --to-code=ISO-8859-1 "$work/latin1.pot" -o "$work/bytes.pot" 2>"$work/msgconv.log" ||
  { cat "$work/msgconv.log" >&2; exit 1; }
# The template's own header says only what the catalogs need: their text's encoding.
{
  printf 'msgid ""\nmsgstr ""\n'
  printf '"Project-Id-Version: mottario\\n"\n'
  printf '"MIME-Version: 1.0\\n"\n'
  printf '"Content-Type: text/plain; charset=UTF-8\\n"\n'
  printf '"Content-Transfer-Encoding: 8bit\\n"\n\n'
  iconv -f CP437 -t UTF-8 "$work/bytes.pot" | awk 'started { print } /^$/ { started = 1 }'
} >"$template"
if [ $# -eq 0 ]; then
  for catalog in po/*.po; do
    msgmerge --quiet --no-wrap --no-fuzzy-matching --update --backup=off "$catalog" "$template"
    msgattrib --no-obsolete --no-wrap "$catalog" -o "$catalog"
  done
fi
