#!/usr/bin/env bash
# Builds everything and runs every test as an unprivileged user, in a build folder that user
# owns: scripts/test_unprivileged.sh [BUILD_DIR] [extra cmake options...]
#
# Run as root, the build and the tests run as the account of uid and gid 65534 (nobody on
# Debian), through setpriv without supplementary groups, with its HOME inside the build
# folder, which is given to it; the tests make their temporary folders in /tmp, as usual. Run as any other user, they run as that user.
# The source tree must be readable by the account. JOBS sets how many jobs build and test at
# once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=${1:-build-unprivileged}
shift || true
jobs=${JOBS:-$(nproc)}

if [[ $(id -u) -eq 0 ]]; then
  uid=65534
  gid=65534
  as_account=(setpriv "--reuid=$uid" "--regid=$gid" --clear-groups --)
else
  uid=$(id -u)
  gid=$(id -g)
  as_account=()
fi

mkdir -p "$build/home"
build=$(cd "$build" && pwd)
if [[ $(id -u) -eq 0 ]]; then
  chown -R "$uid:$gid" "$build"
fi

run() {
  "${as_account[@]}" env HOME="$build/home" "$@"
}

echo "building and testing as uid $uid in $build"
run cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
run cmake --build "$build" -j "$jobs"
run ctest --test-dir "$build" --output-on-failure -j "$jobs"
