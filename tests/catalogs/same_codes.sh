#!/bin/sh
# Run by msgexec for each message of a catalog, the translation on standard input and the
# original in MSGEXEC_MSGID: the translation keeps the original's slots ({1} to {9}) and
# controls (%n and the others) as many times each, and uses the same markup codes (^C12...).
set -eu
[ -n "${MSGEXEC_MSGID:-}" ] || exit 0
translation=$(cat)
counted() { printf '%s' "$1" | grep -o '{[1-9]}\|%[a-zA-Z%]' | sort | tr '\n' ' '; }
codes() { printf '%s' "$1" | grep -o '\^[A-Z][0-9][0-9]\|\^\^' | sort -u | tr '\n' ' '; }
if [ "$(counted "$MSGEXEC_MSGID")" != "$(counted "$translation")" ] ||
  [ "$(codes "$MSGEXEC_MSGID")" != "$(codes "$translation")" ]; then
  printf 'slots, controls or codes differ:\n  %s\n  %s\n' "$MSGEXEC_MSGID" "$translation" >&2
  exit 1
fi
