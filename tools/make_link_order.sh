#!/usr/bin/env bash
# Remakes src/app/link_order.txt, the order in which the linker lays out the functions of the
# mottario program: tools/make_link_order.sh [BUILD_DIR]
#
# A run executes a few hundred functions out of the thousands of the static binary. Laid out
# where the linker happens to put them they lie all over its text, and each page a run touches
# brings in its whole fault-around window; laid out side by side they take a few windows.
#
# The Release program is built without the order (in BUILD_DIR, default build-link-order) and
# run under callgrind on the runs users make, each in a scratch folder of its own: the first
# and the warm run of a text file of 65,535 sayings (output to a file and to a terminal), of
# its .CMP, of a copy of a Debian cookie file and of a folder of three (when
# /usr/share/games/fortunes is there; the folder searched with -m too), of
# the bundled MOTTARIO.MOT found without a name; the test mode's report (/T with standard
# input from /dev/null), -f, --help. The file lists the (mangled) name of every function
# executed, one a line: first those every run executes (start-up), then the rest of the warm
# runs' path, then the rest; by name within each group, so that a remade file differs only
# where the runs do. Lines starting with # are comments to the linker (ld.lld).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build-link-order}
out="$source_dir/src/app/link_order.txt"

scripts/install-deps.sh valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTTARIO_TESTS=OFF -DMOTTARIO_LINK_ORDER=OFF \
  >/dev/null
cmake --build "$build" -j 4 --target mottario mottario-pack >/dev/null

work=$(mktemp -d /tmp/mottario-link-order.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/mottario" "$work/mottario"
cp "$build/mottario-pack" "$work/mottario-pack"
c++ -std=c++20 -O2 -I bench -o "$work/make_sayings" bench/make_sayings.cpp
"$work/make_sayings" "$work/FRASI.MOT" 65535
"$work/mottario-pack" "$work/FRASI.MOT" "$work/FRASI.CMP" >/dev/null

# One run under callgrind: trace NAME DIR [--tty] ARGS...; its callgrind file is
# $work/NAME.out. The state folder and home are scratch folders of the run's own.
trace() {
  local name=$1 dir=$2
  shift 2
  local tty=false
  if [[ ${1:-} == --tty ]]; then
    tty=true
    shift
  fi
  local command=(env "HOME=$work/home-$name" "XDG_STATE_HOME=$work/state-$name"
    valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no
    --callgrind-out-file="$work/$name.out" "$work/mottario" "$@")
  mkdir -p "$work/home-$name" "$work/state-$name"
  if $tty; then
    # A terminal of 80 columns by 25 rows for the terminal back end.
    (cd "$dir" && TERM=xterm script -qec "stty cols 80 rows 25; ${command[*]@Q}" /dev/null \
      </dev/null >"$work/$name.log" 2>&1)
  else
    (cd "$dir" && "${command[@]}" </dev/null >"$work/$name.log" 2>&1)
  fi
  [[ -s $work/$name.out ]] || {
    echo "no callgrind output for $name: $(cat "$work/$name.log")" >&2
    exit 1
  }
}

warm=()
others=()
# Text, to a file and to a terminal: the first run builds the usage table and index.
for kind in file tty; do
  dir="$work/text-$kind"
  mkdir -p "$dir" && cp "$work/FRASI.MOT" "$dir/"
  flag=()
  [[ $kind == tty ]] && flag=(--tty)
  trace "text-first-$kind" "$dir" "${flag[@]}" FRASI.MOT
  trace "text-warm-$kind" "$dir" "${flag[@]}" FRASI.MOT
  warm+=("text-warm-$kind")
  others+=("text-first-$kind")
done
mkdir -p "$work/cmp" && cp "$work/FRASI.CMP" "$work/cmp/"
trace cmp-first "$work/cmp" FRASI.CMP
trace cmp-warm "$work/cmp" FRASI.CMP
others+=(cmp-first cmp-warm)
if [[ -f /usr/share/games/fortunes/computers ]]; then
  mkdir -p "$work/cookie" && cp /usr/share/games/fortunes/computers "$work/cookie/"
  trace cookie-first "$work/cookie" computers
  trace cookie-warm "$work/cookie" computers
  others+=(cookie-first cookie-warm)
  # A folder of cookie files, as a start-up file names Debian's folder, and a search over it.
  mkdir -p "$work/cookies"
  for file in computers people literature; do
    [[ -f /usr/share/games/fortunes/$file ]] && cp "/usr/share/games/fortunes/$file" "$work/cookies/"
  done
  trace folder-first "$work" cookies
  trace folder-warm "$work" cookies
  trace folder-search "$work" -m Twain cookies
  warm+=(folder-warm)
  others+=(folder-first folder-search)
fi
# The bundled file found beside the program.
cp data/MOTTARIO.MOT "$work/"
mkdir -p "$work/bare"
trace bare-first "$work/bare"
trace bare-warm "$work/bare"
others+=(bare-first bare-warm)
mkdir -p "$work/test" && cp "$work/FRASI.MOT" "$work/test/"
trace test "$work/test" FRASI.MOT /T
trace files "$work/text-file" -f FRASI.MOT
trace help "$work/bare" --help
others+=(test files help)

# The names of the functions a run executed, one a line, sorted: those of its fn= lines (a
# function with cost of its own) and cfn= lines (a function called), less callgrind's marks of
# recursion levels ('2); callgrind's "(below main)" stands for the C library's start-up. Each
# comes with every other name of its address in the program (the linker may know a function by
# any of them: a constructor's C1 and C2, an IFUNC's resolver and its symbol), and code that
# callgrind shows as an address (functions without a size, such as those of crtbegin.o) by the
# names of that address; .init and .fini, which the linker does not order, are left out.
nm --defined-only "$work/mottario" | awk 'NF == 3 && $3 != "_init" && $3 != "_fini" {print $1, $3}' \
  >"$work/symbols"
names() {
  sed -n 's/^c\?fn=\(([0-9]*) \)\?//p' "$work/$1.out" | sed "s/'[0-9]*\$//" |
    sed 's/^(below main)$/_start\n__libc_start_main\n__libc_start_call_main/' |
    awk -v symbols="$work/symbols" '
      BEGIN {
        while ((getline line <symbols) > 0) {
          split(line, f, " ")
          at[f[1]] = at[f[1]] " " f[2]
          of[f[2]] = of[f[2]] " " f[1]
        }
      }
      / / { next }
      /^0x/ { address = substr($0, 3); if (address in at) print at[address]; next }
      { print; n = split(of[$0], addresses, " "); for (i = 1; i <= n; i++) print at[addresses[i]] }' |
    tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort -u
}
for run in "${warm[@]}" "${others[@]}"; do names "$run" >"$work/$run.names"; done

# Start-up: the names every run executed, and those the C library's start-up executes outside
# valgrind only (single-stepped once on this machine): valgrind gives the program no vDSO, whose
# symbols the start-up looks up, and shows an Intel processor, where an AMD one has its cache
# sizes read by handle_amd and the string functions' ERMS forms chosen.
cp "$work/${warm[0]}.names" "$work/common"
for run in "${warm[@]:1}" "${others[@]}"; do
  LC_ALL=C comm -12 "$work/common" "$work/$run.names" >"$work/common.next"
  mv "$work/common.next" "$work/common"
done
native=(_dl_new_object _dl_add_to_namespace_list _dl_setup_hash _dl_lookup_symbol_x do_lookup_x
  check_match calloc pthread_mutex_lock pthread_mutex_unlock __pthread_mutex_unlock_usercnt
  handle_amd __memset_avx2_unaligned_erms __strcmp_avx2)
printf '%s\n' "${native[@]}" | LC_ALL=C sort -u - "$work/common" >"$work/common.next"
mv "$work/common.next" "$work/common"
(cd "$work" && LC_ALL=C sort -u "${warm[@]/%/.names}") | LC_ALL=C comm -23 - "$work/common" \
  >"$work/warm"
(cd "$work" && LC_ALL=C sort -u "${others[@]/%/.names}") | LC_ALL=C comm -23 - "$work/common" |
  LC_ALL=C comm -23 - "$work/warm" >"$work/rest"

{
  echo "# The functions of the mottario program in the order the linker lays them out"
  echo "# (ld.lld --symbol-ordering-file): those every run executes, then the rest of the warm"
  echo "# runs' path, then those of the other runs. Remade by tools/make_link_order.sh."
  cat "$work/common" "$work/warm" "$work/rest"
} >"$out"
echo "$out: $(wc -l <"$work/common") names every run executes, $(wc -l <"$work/warm") more of" \
  "the warm runs, $(wc -l <"$work/rest") more of the other runs"
