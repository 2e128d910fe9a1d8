#!/usr/bin/env bash
# Times `rankcode 1` over an item master of 32,767 items that all sold in store 1 (one full sort
# through the work files, every code written, the unit committed; the master is made anew
# before each timed run) beside `sort -r` of an
# equivalent text file of the same 32,767 sales, in the same run: both as whole processes, in
# interleaved rounds; the best round of each counts.
#
#   bench/rankcode/run.sh [BUILD_DIR] [ITEMS]      (defaults: build, 32767)
#
# The kill test over the same size with hundreds of kills instead of the few dozen of ctest:
#   RANKCODE_KILLS=300 BUILD_DIR/bin/rankcode_test --gtest_filter='RankcodeKill.*'
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
items=${2:-32767}
bin=$build/bin
for program in rankcode setup rankcode_bench_data; do
  [[ -x $bin/$program ]] || { echo "build the target $program first ($bin/$program)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/setup" "$work/shop" >/dev/null
vendor=$work/shop/INVNTORY
make_master() { "$bin/rankcode_bench_data" "$vendor" "$items" "$work/sales.txt"; }
make_master
echo "item master: $items items, $(stat -c %s "$vendor/datafile.dat") bytes"

: >"$work/keys"
export CORVASEL_KEYS=$work/keys CORVASEL_SCREEN=$work/screen.txt PATH=$bin:$PATH
rank() { (cd "$vendor" && rankcode 1); }
rank
grep -q 'Writing Data :     0' "$work/screen.txt" || { echo "rankcode did not finish" >&2; exit 1; }

rounds=7
TIMEFORMAT=%R
best_sort=1e9
best_rank=1e9
seconds() { { time "$@" >/dev/null; } 2>&1; }
for ((r = 0; r < rounds; r++)); do
  sort_s=$(seconds sort -r "$work/sales.txt" -o "$work/sorted.txt")
  make_master  # every code to write again: a run on codes already written writes nothing
  rank_s=$(seconds rank)
  best_sort=$(awk -v a="$sort_s" -v b="$best_sort" 'BEGIN { print (a < b ? a : b) }')
  best_rank=$(awk -v a="$rank_s" -v b="$best_rank" 'BEGIN { print (a < b ? a : b) }')
done
awk -v s="$best_sort" -v r="$best_rank" 'BEGIN {
  printf "sort -r:  %.1f ms\n", s * 1000
  printf "rankcode: %.1f ms\n", r * 1000
  printf "ratio rankcode / sort: %.2f\n", r / s
}'
