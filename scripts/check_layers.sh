#!/usr/bin/env bash
# Fails on an include that points up a layer: scripts/check_layers.sh [SRC_DIR] (default src).
# Each folder of SRC_DIR is a library; it may include its own headers and those of the libraries
# below it in the table, nothing else of ours. Above platform no POSIX or terminal header is
# included. Every offending line is named as file:line.
set -euo pipefail
if (($#)); then
  src=$1
else
  cd "$(dirname "$0")/.."
  src=src
fi

# The layers, bottom up: each library and the libraries it may include.
declare -A allowed=(
  [platform]=""
  [console]="platform"
  [compressed]="platform"
  [cmdline]="console platform"
  [phrases]="console compressed platform"
  [usage]="phrases cmdline console compressed platform"
  [testmode]="usage phrases cmdline console compressed platform"
  [app]="testmode usage phrases cmdline console compressed platform"
)
hostHeaders='^(unistd|fcntl|termios|poll|dirent|pty|signal|spawn)\.h$|^(sys|linux|arpa|netinet)/'

status=0
fail() {
  echo "$1: $2" >&2
  status=1
}

for dir in "$src"/*/; do
  lib=$(basename "$dir")
  if [[ ! -v allowed[$lib] ]]; then
    fail "${dir%/}" "library '$lib' has no place in the layer table of $0"
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $target != "$lib" && " ${allowed[$lib]} " != *" $target "* ]]; then
        fail "$file:$line" "$lib may not include $target/ (allowed: $lib ${allowed[$lib]})"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      if [[ $lib != platform && ${BASH_REMATCH[1]} =~ $hostHeaders ]]; then
        fail "$file:$line" "only platform includes the host header <${BASH_REMATCH[1]}>"
      fi
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" --include='*.h' --include='*.cpp' || true)
done

if ((status)); then
  echo "include check failed: see the layer table in $0" >&2
fi
exit "$status"
