#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where they are missing, and the
# further ones named as arguments (scripts/install-deps.sh hyperfine ...).
set -euo pipefail
packages=(cmake g++ lld pkg-config libgtest-dev libgmock-dev libvterm-dev libutf8proc-dev libpcre2-dev
  libxxhash-dev man-db groff-base dpkg-dev lintian zsh fish bash-completion gettext
  # Debian's fortune and strfile, which the tests of fortune's options run side by side.
  fortune-mod "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

# Debian's fortune cookie files for the tests that read them: English, Russian, Chinese and
# Italian. Their tests say why they are skipped where the data cannot be had.
for data in fortunes fortunes-ru fortunes-zh fortunes-it; do
  if ! dpkg-query -W -f='${Status}' "$data" 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -eq 0 ]; then
      { apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$data"; } ||
        echo "the $data data package could not be installed: its tests are skipped" >&2
    else
      echo "the $data data package is missing: its tests are skipped" >&2
    fi
  fi
done
