#!/usr/bin/env bash
# The include check on a small tree laid out like src/: clean it passes, and each planted
# include that points up a layer (or a host header above platform) fails it, naming the line.
set -euo pipefail
check=${1:?usage: check_layers_test.sh PATH/TO/check_layers.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A clean tree: every library includes its own headers and some below it.
fixture() {
  local root=$1
  mkdir -p "$root"/{platform,console,compressed,cmdline,phrases,usage,testmode,app}
  printf '#pragma once\n#include <cstdint>\n' >"$root/platform/files.h"
  printf '#include "platform/files.h"\n\n#include <fcntl.h>\n#include <unistd.h>\n' \
    >"$root/platform/files.cpp"
  printf '#pragma once\n#include "platform/files.h"\n' >"$root/console/markup.h"
  printf '#pragma once\n#include "platform/files.h"\n' >"$root/compressed/bit_file.h"
  printf '#pragma once\n#include "console/markup.h"\n#include "platform/files.h"\n' \
    >"$root/cmdline/options.h"
  printf '#pragma once\n#include "compressed/bit_file.h"\n#include "console/markup.h"\n' \
    >"$root/phrases/reader.h"
  printf '#include "phrases/reader.h"\n#include "cmdline/options.h"\n' >"$root/usage/usage_file.cpp"
  printf '#pragma once\n#include "usage/usage_file.h"\n' >"$root/testmode/test_mode.h"
  printf '#include "testmode/test_mode.h"\n#include "phrases/reader.h"\n#include <cstdio>\n' \
    >"$root/app/run.cpp"
}

failures=0
fixture "$work/clean"
if ! out=$("$check" "$work/clean" 2>&1); then
  echo "FAIL: the clean tree was rejected:"
  echo "$out"
  failures=$((failures + 1))
fi

# file to plant in | the planted line | what the message must name
cases=(
  'phrases/reader.h|#include "app/run_context.h"|phrases/reader.h:4'
  'usage/usage_file.cpp|#include "app/run_sequence.h"|usage/usage_file.cpp:3'
  'testmode/test_mode.h|  #  include "app/run_context.h"|testmode/test_mode.h:3'
  'platform/files.h|#include "console/markup.h"|platform/files.h:3'
  'console/markup.h|#include "compressed/bit_file.h"|console/markup.h:3'
  'cmdline/options.h|#include "phrases/reader.h"|cmdline/options.h:4'
  'phrases/reader.h|#include "usage/usage_file.h"|phrases/reader.h:4'
  'console/markup.cpp|#include <termios.h>|console/markup.cpp:1'
  'usage/usage_file.cpp|#include <sys/stat.h>|usage/usage_file.cpp:3'
  'app/run.cpp|#include "platform_testing/fake_host.h"|app/run.cpp:4'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line where <<<"$entry"
  tree="$work/bad"
  rm -rf "$tree"
  fixture "$tree"
  echo "$line" >>"$tree/$file"
  if out=$("$check" "$tree" 2>&1); then
    echo "FAIL: '$line' in $file passed the check"
    failures=$((failures + 1))
  elif [[ $out != *"$tree/$where:"* ]]; then
    echo "FAIL: '$line' in $file was rejected without naming $where:"
    echo "$out"
    failures=$((failures + 1))
  fi
done

# A folder the table does not know is refused too.
rm -rf "$work/bad" && fixture "$work/bad" && mkdir "$work/bad/extra"
if "$check" "$work/bad" >/dev/null 2>&1; then
  echo "FAIL: a library missing from the table passed the check"
  failures=$((failures + 1))
fi

echo "$failures failure(s)"
((failures == 0))
