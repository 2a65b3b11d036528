#!/usr/bin/env bash
# Fails on an include that points up a layer: scripts/check_layers.sh [ROOT] (default: this tree).
# Each folder of ROOT/src is a library, and ROOT/tools is one more; the libraries of ours that
# each may include are the DEPENDS of the mottario_library and mottario_depends calls in the
# folder's CMakeLists.txt, the same lists the build links and shows the include folders of. An
# include of a library not named there fails, as does a cycle in those lists. Above platform no
# POSIX or terminal header is included, in tools/ neither. Every offending line is named as
# file:line.
set -euo pipefail
if (($#)); then
  root=$1
else
  root=$(cd "$(dirname "$0")/.." && pwd)
fi
hostHeaders='^(unistd|fcntl|termios|poll|dirent|pty|signal|spawn)\.h$|^(sys|linux|arpa|netinet)/'

status=0
fail() {
  echo "$1: $2" >&2
  status=1
}

# The words after DEPENDS in the library calls of a CMakeLists.txt, each up to the next keyword
# or the closing parenthesis, comments left out.
ReadDepends() {
  sed 's/#.*//' "$1" | tr '\n' ' ' |
    grep -oE '(mottario_library|mottario_depends)[[:space:]]*\([^)]*\)' |
    tr '()' '  ' | tr -s '[:space:]' '\n' |
    awk '$0 == "DEPENDS" { on = 1; next } /^[A-Z_]+$/ || /^mottario_/ { on = 0 } on && NF { print }' |
    sort -u
}

declare -A allowed=() folders=()
for dir in "$root"/src/*/ "$root"/tools/; do
  [[ -d $dir ]] || continue
  dir=${dir%/}
  lib=$(basename "$dir")
  folders[$lib]=$dir
  if [[ ! -f $dir/CMakeLists.txt ]] ||
    ! grep -qE '(mottario_library|mottario_depends)[[:space:]]*\(' "$dir/CMakeLists.txt"; then
    fail "$dir" "library '$lib' has no mottario_library or mottario_depends call in its CMakeLists.txt"
    continue
  fi
  allowed[$lib]=$(ReadDepends "$dir/CMakeLists.txt" | paste -sd ' ')
done

# Every name in DEPENDS is a library of ours, and no library reaches itself through them.
for lib in "${!allowed[@]}"; do
  for dependency in ${allowed[$lib]}; do
    if [[ ! -v allowed[$dependency] || $dependency == tools ]]; then
      fail "${folders[$lib]}/CMakeLists.txt" "$lib depends on '$dependency', which is no library of src/"
    fi
  done
done
declare -A state=()
Visit() {
  local lib=$1 dependency
  state[$lib]=visiting
  for dependency in ${allowed[$lib]:-}; do
    if [[ ${state[$dependency]:-} == visiting ]]; then
      fail "${folders[$lib]}/CMakeLists.txt" "$lib depends on $dependency, which depends on $lib"
    elif [[ -z ${state[$dependency]:-} && -v allowed[$dependency] ]]; then
      Visit "$dependency"
    fi
  done
  state[$lib]=visited
}
for lib in "${!allowed[@]}"; do
  [[ -n ${state[$lib]:-} ]] || Visit "$lib"
done

for lib in "${!allowed[@]}"; do
  dir=${folders[$lib]}
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $target != "$lib" && " ${allowed[$lib]} " != *" $target "* ]]; then
        fail "$file:$line" "$lib may not include $target/ (its DEPENDS: ${allowed[$lib]:-none})"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $lib != platform && $header =~ $hostHeaders ]]; then
        fail "$file:$line" "only platform includes the host header <$header>"
      fi
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" --include='*.h' --include='*.cpp' || true)
done

if ((status)); then
  echo "include check failed: the layers are the DEPENDS lines of src/*/CMakeLists.txt and tools/CMakeLists.txt" >&2
fi
exit "$status"
