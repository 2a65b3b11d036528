#!/bin/sh
# Formats a manual page as man(1) does, in ASCII and in UTF-8, with every groff warning on;
# any warning, or a failure of man, fails the check.
set -u
page=$1
status=0
for locale in C C.UTF-8; do
  if ! warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null); then
    echo "man failed on $page ($locale)"
    status=1
  fi
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" | sed "s|<standard input>|$page|; s|\$| ($locale)|"
    status=1
  fi
done
exit $status
