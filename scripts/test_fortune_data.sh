#!/usr/bin/env bash
# Runs the test suite as it runs on machines with other fortune data than this one's, without
# installing or removing a package:
#
#   scripts/test_fortune_data.sh BUILD_DIR [SET...] [-- CTEST_ARGUMENTS...]
#
# Each set runs ctest in a mount namespace of its own. There a tmpfs over
# /usr/share/games/fortunes holds only the files that the set's Debian packages list, one over
# /usr/local/share/games/fortunes only what the set adds there (nothing but in "extra"), and the
# package database says that of the data packages only the set's are installed. The program
# /usr/games/fortune stays as it is but in "data". The sets (all of them when none is named):
#
#   min       fortunes-min alone, what fortune-mod brings with it
#   fortunes  Debian's fortunes package alone (and fortunes-min, which it depends on)
#   partial   fortunes, fortunes-de, fortunes-ru and fortunes-zh: a language package missing
#   five      fortunes, fortunes-it, fortunes-de, fortunes-ru and fortunes-zh
#   extra     the five, a copy of the Italian folder as a language "xx" that no test knows, an
#             off/ folder of rot13-encoded cookies as fortunes-off keeps them, a cookie file in
#             /usr/local/share/games/fortunes, and in both folders cookie files named as the
#             files the tests take for missing
#   data      the five without fortune-mod: the data with neither fortune nor strfile, as
#             a machine has it where the data packages came without their recommendations
#
# What follows "--" goes to ctest after its own "-j" (so "-- -L fortune-data" runs the tests
# that read the system's fortune data, "-- -j 4" fewer at once). The exit status is 0 when
# every set passed, 1 when one failed, 2 after a wrong argument, and 77 when the check cannot
# run here (not root, no unshare, or a package of the sets not installed: having run nothing)
# or could not make a set (no overlay file system for "data": the others run).
set -euo pipefail

readonly folder=/usr/share/games/fortunes
readonly localFolder=/usr/local/share/games/fortunes
readonly allSets=(min fortunes partial five extra data)

usage() {
  echo "usage: $0 BUILD_DIR [SET...] [-- CTEST_ARGUMENTS...]  (sets: ${allSets[*]})" >&2
  exit 2
}

cannotRun() {
  echo "$0: $1: the fortune data check cannot run here" >&2
  exit 77
}

# The Debian packages whose files make up a set.
setPackages() {
  case $1 in
    min) echo fortunes-min ;;
    fortunes) echo fortunes-min fortunes ;;
    partial) echo fortunes-min fortunes fortunes-de fortunes-ru fortunes-zh ;;
    five | extra | data) echo fortunes-min fortunes fortunes-it fortunes-de fortunes-ru fortunes-zh ;;
    *) return 1 ;;
  esac
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Inside the namespace: copies the cookie folder's files that the set's packages list into
# $1, links as links.
copyPackagedFiles() {
  local into=$1 path
  shift
  dpkg -L "$@" | grep "^$folder/" | sort -u | while IFS= read -r path; do
    if [[ -d $path && ! -L $path ]]; then
      mkdir -p "$into${path#"$folder"}"
    elif [[ -e $path || -L $path ]]; then
      mkdir -p "$(dirname "$into${path#"$folder"}")"
      cp -P --preserve=mode,timestamps "$path" "$into${path#"$folder"}"
    fi
  done
}

# Inside the namespace: a folder made where none is, without writing to the disk. The nearest
# folder above it that exists is covered with a tmpfs that shows its entries as they were
# (each bound back in place), and the path is made in that tmpfs.
makeFolder() {
  local path=$1 parent keep entry
  [[ -d $path ]] && return 0
  parent=$(dirname "$path")
  if [[ ! -d $parent ]]; then
    makeFolder "$parent"
    mkdir "$path"
    return 0
  fi
  keep=$(mktemp -d "$work/keep.XXXXXX")
  mount --bind "$parent" "$keep"
  mount -t tmpfs -o "mode=$(stat -c %a "$parent")" tmpfs "$parent"
  for entry in "$keep"/* "$keep"/.[!.]*; do
    [[ -e $entry || -L $entry ]] || continue
    if [[ -L $entry ]]; then
      cp -P "$entry" "$parent/"
    elif [[ -d $entry ]]; then
      mkdir "$parent/${entry##*/}" && mount --rbind "$entry" "$parent/${entry##*/}"
    else
      touch "$parent/${entry##*/}" && mount --bind "$entry" "$parent/${entry##*/}"
    fi
  done
  mkdir "$path"
}

# Inside the namespace: a cookie file of the given cookies (one argument each), rot13-encoded
# when $1 is "rot13", with its strfile index where strfile is installed.
writeCookies() {
  local coding=$1 path=$2
  shift 2
  local cookie
  for cookie in "$@"; do printf '%s\n%%\n' "$cookie"; done | if [[ $coding == rot13 ]]; then
    tr 'A-Za-z' 'N-ZA-Mn-za-m'
  else
    cat
  fi >"$path"
  if command -v strfile >/dev/null; then
    if [[ $coding == rot13 ]]; then strfile -s -x "$path"; else strfile -s "$path"; fi
  fi
}

# Inside the namespace: the additions of the "extra" set.
addExtraData() {
  local into=$1
  cp -a "$into/it" "$into/xx"
  mkdir -p "$into/off"
  writeCookies rot13 "$into/off/scortesie" "Rude words, kept encoded as fortune keeps them." \
    "Another rude word, of two lines,
and its second line."
  writeCookies rot13 "$into/off/ruvide" "A coarse remark."
  makeFolder "$localFolder"
  writeCookies plain "$localFolder/aggiunti" "A cookie the administrator added." \
    "Another cookie of the local folder."
  # Cookie files named as the files the tests take for missing: a test that leaves the data
  # folders as the machine has them finds these.
  local name
  for name in assente assente.mot ASSENTE.MOT nessuna.mot frasi.mot biscotti MOTTARIO.MOT \
    fortune mottario; do
    writeCookies plain "$into/$name" "A cookie named $name in the system's folder."
    writeCookies plain "$localFolder/$name" "A cookie named $name in the local folder."
  done
}

# Inside the namespace: fortune-mod's programs gone from /usr/games and /usr/bin, each folder
# covered by an overlay whose upper layer holds a whiteout for each of them.
hideProgram() {
  local dir name
  for dir in /usr/games /usr/bin; do
    mkdir -p "$work/hide$dir/upper" "$work/hide$dir/work"
    for name in $(dpkg -L fortune-mod | sed -n "s|^$dir/\([^/]*\)$|\1|p"); do
      mknod "$work/hide$dir/upper/$name" c 0 0
    done
    mount -t overlay overlay \
      -o "lowerdir=$dir,upperdir=$work/hide$dir/upper,workdir=$work/hide$dir/work" "$dir" || {
      echo "$0: no overlay file system: the set data cannot be made here" >&2
      exit 77
    }
  done
}

# Inside the namespace: the package database with the data packages outside the set left out
# (and fortune-mod when $2 is "data"), bound over the real one (the status file and the info
# folder, both copied).
hidePackages() {
  local view=$1 drop=" " package
  [[ $2 == data ]] && drop+="fortune-mod "
  shift 2
  for package in $(dpkg-query -S "$folder" | sed 's/:.*//; s/,//g'); do
    [[ " $* " == *" $package "* ]] || drop+="$package "
  done
  mkdir -p "$view/info"
  awk -v drop="$drop" 'BEGIN { RS = ""; ORS = "\n\n" }
    { name = $0; sub(/\n.*/, "", name); sub(/^Package: /, "", name) }
    index(drop, " " name " ") == 0' /var/lib/dpkg/status >"$view/status"
  cp -a /var/lib/dpkg/info/. "$view/info/"
  for package in $drop; do rm -f "$view/info/$package".* "$view/info/$package":*.*; done
  mount --bind "$view/status" /var/lib/dpkg/status
  mount --bind "$view/info" /var/lib/dpkg/info
}

# Inside the namespace: sets the machine up as the set has it, then runs ctest.
runInside() {
  local set=$1 build=$2
  shift 2
  local packages
  read -r -a packages <<<"$(setPackages "$set")"
  mount -t tmpfs tmpfs "$work"
  mkdir "$work/cookies" "$work/dpkg"
  copyPackagedFiles "$work/cookies" "${packages[@]}"
  chmod 755 "$work/cookies"
  [[ $set == extra ]] && addExtraData "$work/cookies"
  if [[ -d $localFolder && $set != extra ]]; then
    mount -t tmpfs -o mode=755 tmpfs "$localFolder"
  fi
  if [[ $set == data ]] && installed fortune-mod; then hideProgram; fi
  hidePackages "$work/dpkg" "$set" "${packages[@]}"
  mount --bind "$work/cookies" "$folder"
  echo "== $set: $(find "$folder" -type f | wc -l) files in $folder," \
    "$(find "$localFolder" -type f 2>/dev/null | wc -l) in $localFolder;" \
    "data packages: ${packages[*]}"
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
}

if [[ ${1-} == --inside ]]; then
  work=$2
  shift 2
  runInside "$@"
  exit
fi

(($#)) || usage
build=$1
shift
[[ -f $build/CTestTestfile.cmake ]] || {
  echo "$0: $build is no build folder with tests (build it first: scripts/test.sh $build)" >&2
  exit 2
}
sets=()
while (($#)) && [[ $1 != -- ]]; do
  setPackages "$1" >/dev/null || usage
  sets+=("$1")
  shift
done
[[ ${1-} == -- ]] && shift
((${#sets[@]})) || sets=("${allSets[@]}")

[[ $(id -u) -eq 0 ]] || cannotRun "it needs root, for a mount namespace of its own (run it with sudo)"
command -v unshare >/dev/null || cannotRun "unshare (util-linux) is not installed"
for set in "${sets[@]}"; do
  for package in $(setPackages "$set"); do
    installed "$package" || cannotRun "the set $set needs the package $package installed"
  done
done

work=$(mktemp -d)
trap 'rmdir "$work"' EXIT
failed=() unmade=()
for set in "${sets[@]}"; do
  status=0
  unshare --mount --propagation private -- "$BASH" "${BASH_SOURCE[0]}" --inside "$work" "$set" \
    "$build" "$@" || status=$?
  if ((status == 77)); then
    unmade+=("$set")
  elif ((status != 0)); then
    failed+=("$set")
  fi
done
if ((${#failed[@]})); then
  echo "the fortune data check failed with the sets: ${failed[*]}" >&2
  exit 1
fi
if ((${#unmade[@]})); then
  echo "the fortune data check could not make the sets: ${unmade[*]}" >&2
  exit 77
fi
echo "the fortune data check passed with the sets: ${sets[*]}"
