#!/usr/bin/env bash
# The include check on a small tree laid out like the project's: clean it passes, and each
# planted include that points up a layer (or a host header above platform), each name of DEPENDS
# that is no library and each cycle fails it, naming the line. Then the project's own tree,
# copied: an include of console/ planted in phrases/ and one of compressed/ planted in testmode/
# each fail the check and fail to compile with the build's own command for that file.
# check_layers_test.sh CHECK_SCRIPT SOURCE_DIR COMPILE_COMMANDS_JSON
set -euo pipefail
check=${1:?usage: check_layers_test.sh CHECK_SCRIPT SOURCE_DIR COMPILE_COMMANDS_JSON}
source=${2:?usage: check_layers_test.sh CHECK_SCRIPT SOURCE_DIR COMPILE_COMMANDS_JSON}
commands=${3:?usage: check_layers_test.sh CHECK_SCRIPT SOURCE_DIR COMPILE_COMMANDS_JSON}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A library folder: its CMakeLists.txt with the DEPENDS given, laid out as the project's are.
library() {
  local root=$1 lib=$2
  shift 2
  mkdir -p "$root/src/$lib"
  printf 'mottario_library(%s SOURCES\n  a.cpp # DEPENDS app\n  DEPENDS %s\n  EXPOSES platform\n)\n' \
    "$lib" "$*" >"$root/src/$lib/CMakeLists.txt"
}

# A clean tree: every library includes its own headers and some of its DEPENDS; tools/ has two
# calls, whose DEPENDS together are what its files may include.
fixture() {
  local root=$1
  mkdir -p "$root"
  library "$root" platform
  printf 'mottario_library(platform SOURCES files.cpp)\n' >"$root/src/platform/CMakeLists.txt"
  library "$root" console platform
  library "$root" compressed platform
  library "$root" cmdline console platform
  library "$root" phrases compressed platform
  library "$root" usage platform
  library "$root" testmode usage phrases console platform
  library "$root" app testmode usage phrases cmdline console platform
  mkdir -p "$root/tools"
  printf 'add_library(pack STATIC pack.cpp)\nmottario_depends(pack DEPENDS phrases compressed\n  platform)\n' \
    >"$root/tools/CMakeLists.txt"
  printf '#pragma once\n#include <cstdint>\n' >"$root/src/platform/files.h"
  printf '#include "platform/files.h"\n\n#include <fcntl.h>\n#include <unistd.h>\n' \
    >"$root/src/platform/files.cpp"
  printf '#pragma once\n#include "platform/files.h"\n' >"$root/src/console/markup.h"
  printf '#pragma once\n#include "platform/files.h"\n' >"$root/src/compressed/bit_file.h"
  printf '#pragma once\n#include "console/markup.h"\n#include "platform/files.h"\n' \
    >"$root/src/cmdline/options.h"
  printf '#pragma once\n#include "compressed/bit_file.h"\n#include "platform/files.h"\n' \
    >"$root/src/phrases/reader.h"
  printf '#include "usage/usage_file.h"\n#include "platform/files.h"\n' >"$root/src/usage/usage_file.cpp"
  printf '#pragma once\n#include "usage/usage_file.h"\n#include "console/markup.h"\n' \
    >"$root/src/testmode/test_mode.h"
  printf '#include "testmode/test_mode.h"\n#include "phrases/reader.h"\n#include <cstdio>\n' \
    >"$root/src/app/run.cpp"
  printf '#include "pack.h"\n#include "compressed/bit_file.h"\n#include "phrases/reader.h"\n' \
    >"$root/tools/pack.cpp"
  printf 'add_executable(make make.cpp)\nmottario_depends(make DEPENDS cmdline)\n' \
    >>"$root/tools/CMakeLists.txt"
  printf '#include "cmdline/options.h"\n' >"$root/tools/make.cpp"
}

# Each case runs in a tree of its own, all at once; a case's findings are the FAIL lines it
# prints, and a case that stops before its end is a failure too.
failed() {
  echo "FAIL: $*"
}
cases=0
inBackground() {
  cases=$((cases + 1))
  (
    "$@"
    echo "case ran to its end"
  ) >"$work/case$cases.log" 2>&1 &
}

cleanTree() {
  fixture "$work/clean"
  if ! out=$("$check" "$work/clean" 2>&1); then
    failed "the clean tree was rejected:"
    echo "$out"
  fi
}
inBackground cleanTree

# A planted line: the file to plant it in, the line, and what the message must name.
plantedLine() {
  local tree=$1 file=$2 line=$3 where=$4 out
  fixture "$tree"
  echo "$line" >>"$tree/$file"
  if out=$("$check" "$tree" 2>&1); then
    failed "'$line' in $file passed the check"
  elif [[ $out != *"$tree/$where:"* ]]; then
    failed "'$line' in $file was rejected without naming $where:"
    echo "$out"
  fi
}
planted=(
  'src/phrases/reader.h|#include "app/run_context.h"|src/phrases/reader.h:4'
  'src/phrases/reader.h|#include "console/markup.h"|src/phrases/reader.h:4'
  'src/testmode/test_mode.h|#include "compressed/bit_file.h"|src/testmode/test_mode.h:4'
  'src/usage/usage_file.cpp|#include "app/run_sequence.h"|src/usage/usage_file.cpp:3'
  'src/usage/usage_file.cpp|#include "phrases/reader.h"|src/usage/usage_file.cpp:3'
  'src/testmode/test_mode.h|  #  include "app/run_context.h"|src/testmode/test_mode.h:4'
  'src/platform/files.h|#include "console/markup.h"|src/platform/files.h:3'
  'src/console/markup.h|#include "compressed/bit_file.h"|src/console/markup.h:3'
  'src/cmdline/options.h|#include "phrases/reader.h"|src/cmdline/options.h:4'
  'src/console/markup.cpp|#include <termios.h>|src/console/markup.cpp:1'
  'src/usage/usage_file.cpp|#include <sys/stat.h>|src/usage/usage_file.cpp:3'
  'src/app/run.cpp|#include "platform_testing/fake_host.h"|src/app/run.cpp:4'
  'tools/pack.cpp|#include "app/run_sequence.h"|tools/pack.cpp:4'
  'tools/pack.cpp|#include "console/markup.h"|tools/pack.cpp:4'
  'tools/make.cpp|#include "usage/usage_file.h"|tools/make.cpp:2'
)
for entry in "${planted[@]}"; do
  IFS='|' read -r file line where <<<"$entry"
  inBackground plantedLine "$work/planted$cases" "$file" "$line" "$where"
done

# A host header in tools/ fails as it does in a library above platform.
toolsHostHeader() {
  local tree=$1
  fixture "$tree"
  echo '#include <unistd.h>' >>"$tree/tools/pack.cpp"
  if "$check" "$tree" >/dev/null 2>&1; then
    failed "<unistd.h> in tools/ passed the check"
  fi
}
inBackground toolsHostHeader "$work/tools"

# A folder the build does not know as a library is refused, and so are a name in DEPENDS that
# is no library of src/ and a cycle through DEPENDS, naming the CMakeLists.txt.
unknownFolder() {
  local tree=$1
  fixture "$tree"
  mkdir "$tree/src/extra"
  if "$check" "$tree" >/dev/null 2>&1; then
    failed "a folder without a library call passed the check"
  fi
}
inBackground unknownFolder "$work/unknown"
brokenDepends() {
  local tree=$1 lib=$2 depends=$3 out
  fixture "$tree"
  # shellcheck disable=SC2086 # the DEPENDS are words
  library "$tree" "$lib" $depends
  if out=$("$check" "$tree" 2>&1); then
    failed "$lib with DEPENDS '$depends' passed the check"
  elif [[ $out != *"$tree/src/$lib/CMakeLists.txt:"* ]]; then
    failed "$lib with DEPENDS '$depends' was rejected without naming its CMakeLists.txt:"
    echo "$out"
  fi
}
for broken in 'console|platform missing' 'usage|platform tools' 'compressed|platform phrases'; do
  IFS='|' read -r lib depends <<<"$broken"
  inBackground brokenDepends "$work/broken$cases" "$lib" "$depends"
done

# The build's compile command for a source file, as compile_commands.json holds it, with the
# file compiled from the copy and only checked for errors.
compileCommand() {
  local file=$1 copy=$2 entry
  entry=$(grep -F -B1 "\"file\": \"$file\"" "$commands" | grep '"command":' || true)
  [[ -n $entry ]] || return 1
  entry=${entry#*\"command\": \"}
  entry=${entry%\",}
  entry=${entry//\\\"/\"}
  entry=${entry//\\\\/\\}
  entry=${entry%" -c $file"}
  printf '%s -fsyntax-only -c %q\n' "${entry% -o *}" "$copy"
}

# The project's tree, copied, with an include of a library it does not depend on planted in the
# first source file of a library: the check names the line, and the file does not compile with
# the build's command for it, though the same file without the line does.
projectInclude() {
  local tree=$1 lib=$2 header=$3 first lines out command
  mkdir -p "$tree"
  cp -r "$source/src" "$source/tools" "$tree/"
  if ! out=$("$check" "$tree" 2>&1); then
    failed "the copy of the project's tree was rejected:"
    echo "$out"
  fi
  first=$(cd "$source" && find "src/$lib" -maxdepth 1 -name '*.cpp' | sort | head -n 1)
  lines=$(wc -l <"$tree/$first")
  printf '#include "%s"\n' "$header" >>"$tree/$first"
  if out=$("$check" "$tree" 2>&1); then
    failed "an include of $header in $first passed the check"
  elif [[ $out != *"$tree/$first:$((lines + 1)):"* ]]; then
    failed "an include of $header in $first was rejected without naming its line:"
    echo "$out"
  fi
  if ! command=$(compileCommand "$source/$first" "$tree/$first"); then
    failed "$commands has no command for $source/$first"
    return
  fi
  if out=$(bash -c "$command" 2>&1); then
    failed "an include of $header in $first compiled"
  elif [[ $out != *"$header"* ]]; then
    failed "$first with an include of $header failed to compile for another reason:"
    echo "$out"
  fi
  cp "$source/$first" "$tree/$first"
  if ! out=$(bash -c "$command" 2>&1); then
    failed "$first does not compile from the copy even without the planted include:"
    echo "$out"
  fi
}
inBackground projectInclude "$work/project-phrases" phrases console/markup.h
inBackground projectInclude "$work/project-testmode" testmode compressed/char_coder.h

wait
failures=0
for log in "$work"/case*.log; do
  grep -v '^case ran to its end$' "$log" || true
  if grep -q '^FAIL:' "$log" || ! grep -q '^case ran to its end$' "$log"; then
    failures=$((failures + 1))
  fi
done
echo "$failures failure(s) in $cases cases"
((failures == 0))
