#!/usr/bin/env bash
# The Debian package of a build, as a user gets it: package_test.sh BUILD_DIR VERSION
# cpack makes it once; lintian finds no error or warning in it; it holds what cmake --install
# installs under /usr, with the metadata a static program needs; unpacked into a scratch root
# with dpkg -x, both programs run from there as an unprivileged user (nobody when the suite runs
# as root): sayings of the packaged phrase file, not the same one twice, and a file packed and
# unpacked byte for byte.
set -euo pipefail
build=${1:?usage: package_test.sh BUILD_DIR VERSION}
version=${2:?usage: package_test.sh BUILD_DIR VERSION}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"

failures=0
failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! (cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack made no package"
  exit 1
fi
deb=$work/cpack/mottario_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  echo "FAIL: cpack made no $(basename "$deb"):"
  ls "$work/cpack"
  exit 1
fi
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 &
lintian=$!

# The files: those cmake --install puts under /usr, the programs stripped.
root=$work/root
dpkg -x "$deb" "$root"
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >/dev/null
packaged=$(cd "$root" && find . ! -type d | sort)
installed=$(cd "$work/installed" && find . ! -type d | sort)
if [[ $packaged != "$installed" ]]; then
  failed "the package holds other files than cmake --install installs:"
  diff <(echo "$installed") <(echo "$packaged") || true
fi
for file in $packaged; do
  if [[ $file != ./usr/bin/* ]] && ! cmp -s "$root/$file" "$work/installed/$file"; then
    failed "$file differs from the one cmake --install installs"
  fi
done
for file in usr/bin/mottario usr/bin/mottario-pack usr/share/mottario/MOTTARIO.MOT \
  usr/share/man/man1/mottario.1.gz usr/share/man/man1/mottario-pack.1.gz \
  usr/share/man/it/man1/mottario.1.gz usr/share/man/it/man1/mottario-pack.1.gz \
  usr/share/doc/mottario/copyright usr/share/doc/mottario/changelog.gz \
  usr/share/locale/en/LC_MESSAGES/mottario.mo; do
  [[ -f $root/$file ]] || failed "the package has no /$file"
done
for file in $(cd "$root" && find . -name '*.gz'); do
  gzip -t "$root/$file" || failed "$file is no gzip file"
done

# The metadata: a maintainer with an address, a description with a synopsis and more lines,
# and dependencies exactly when a program is not linked statically.
[[ $(dpkg-deb -f "$deb" Package) == mottario ]] || failed "the package is not named mottario"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || failed "the package's version is not $version"
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  failed "no maintainer with an address: $(dpkg-deb -f "$deb" Maintainer)"
description=$(dpkg-deb -f "$deb" Description)
[[ $description == *$'\n'* ]] || failed "the description has no lines beyond its synopsis"
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$root/usr/bin/mottario" "$root/usr/bin/mottario-pack" | grep -q NEEDED; then
  [[ $depends == *libc6* ]] || failed "a program needs shared libraries, yet Depends is '$depends'"
elif [[ -n $depends ]]; then
  failed "both programs are static, yet the package depends on '$depends'"
fi

# The programs, run as a user who may not write the packaged files. Nothing but the scratch root
# holds a phrase file they could find.
chmod -R a-w "$root/usr"
home=$work/home
mkdir -p "$home" "$work/nothing"
asUser=()
if (($(id -u) == 0)); then
  chown "$(id -u nobody):$(id -g nobody)" "$home"
  asUser=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
runAsUser() {
  (cd "$home" && "${asUser[@]}" env -i HOME="$home" XDG_STATE_HOME="$home/state" \
    XDG_DATA_HOME="$home/data" XDG_DATA_DIRS="$work/nothing" PATH="$work/nothing" LANG=C.UTF-8 "$@")
}
bin=$root/usr/bin
sayings=$(iconv -f CP437 -t UTF-8 "$root/usr/share/mottario/MOTTARIO.MOT" || true)
isSaying() {
  local start=${1%%$'\n'*}
  start=${start:0:20}
  [[ ${#start} -ge 8 && $sayings == *"$start"* ]]
}
first=$(runAsUser "$bin/mottario") || failed "mottario failed: $first"
second=$(runAsUser "$bin/mottario") || failed "mottario failed: $second"
isSaying "$first" || failed "the first run showed no saying of the packaged file: $first"
isSaying "$second" || failed "the second run showed no saying of the packaged file: $second"
[[ $first != "$second" ]] || failed "two runs showed the same saying: $first"
compgen -G "$home/state/mottario/*" >/dev/null ||
  failed "the marks of the packaged file are not in the user's state folder"

runAsUser "$bin/mottario-pack" "$root/usr/share/mottario/MOTTARIO.MOT" "$home/PACKED.CMP" ||
  failed "mottario-pack could not pack the packaged phrase file"
runAsUser "$bin/mottario-pack" -d "$home/PACKED.CMP" "$home/UNPACKED.MOT" ||
  failed "mottario-pack could not unpack what it packed"
cmp "$home/UNPACKED.MOT" "$root/usr/share/mottario/MOTTARIO.MOT" ||
  failed "packed and unpacked, the phrase file is not the same"
packed=$(runAsUser "$bin/mottario" "$home/PACKED.CMP") || failed "mottario failed on the packed file"
isSaying "$packed" || failed "the packed file showed no saying of the packaged file: $packed"

# The packaged catalog, found from the scratch root's programs: English for an English
# locale that this machine need not have, Italian for the C locale.
runInLocale() {
  local locale=$1
  shift
  (cd "$home" && "${asUser[@]}" env -i HOME="$home" XDG_STATE_HOME="$home/state" \
    PATH="$work/nothing" LANG="$locale" "$@" 2>&1)
}
english=$(runInLocale en_US.UTF-8 "$bin/mottario" manca.mot || true)
[[ $english == 'ERROR: File "manca.mot" Not Found' ]] ||
  failed "with LANG=en_US.UTF-8 mottario said: $english"
italian=$(runInLocale C.UTF-8 "$bin/mottario" manca.mot || true)
[[ $italian == 'ERRORE: File "manca.mot" Non Trovato' ]] ||
  failed "with LANG=C.UTF-8 mottario said: $italian"
english=$(runInLocale en_US.UTF-8 "$bin/mottario-pack" -q || true)
[[ $english == "mottario-pack: unknown option '-q' (see mottario-pack --help)" ]] ||
  failed "with LANG=en_US.UTF-8 mottario-pack said: $english"

if ! wait "$lintian"; then
  failed "lintian finds errors or warnings:"
fi
grep -v 'running with root privileges' "$work/lintian.log" || true

echo "$failures failure(s)"
((failures == 0))
