#!/usr/bin/env bash
# Times tillpost posting 20,000 sales lines of store 1 into a 100,000-item master (22.8 MB),
# report printed to a file, beside a `cp` of that item master, in the same run: both as whole
# processes, in interleaved rounds on fresh copies of the same files; the best round of each
# counts. Goal: the posting under one second, and within 3 times the cp.
#
#   bench/tillpost/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/shop.sh"
: >"$work/keys"
echo "item master: $(stat -c %s "$work/shop/pristine/datafile.dat") bytes;" \
  "sales lines: $(( ($(stat -c %s "$work/shop/pristine/SLTRX#1.dat") - 10) / 74 ))"

rounds=5
TIMEFORMAT=%R
best_cp=1e9
best_post=1e9
seconds() { { time "$@" >/dev/null; } 2>&1; }
post() {
  (cd "$vendor" && CORVASEL_KEYS="$work/keys" CORVASEL_PRINTER="$work/report.prn" "$tillpost" 1 P)
}
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/copy.dat" "$work/report.prn"
  fresh
  sync
  cp_s=$(seconds cp "$vendor/datafile.dat" "$work/copy.dat")
  post_s=$(seconds post)
  [[ ! -e "$vendor/SLTRX#1.dat" ]] || { echo "the posting did not finish" >&2; exit 1; }
  best_cp=$(awk -v a="$cp_s" -v b="$best_cp" 'BEGIN { print (a < b ? a : b) }')
  best_post=$(awk -v a="$post_s" -v b="$best_post" 'BEGIN { print (a < b ? a : b) }')
done
echo "report: $(stat -c %s "$work/report.prn") bytes"
awk -v cp="$best_cp" -v post="$best_post" 'BEGIN {
  printf "cp of the item master: %.1f ms\n", cp * 1000
  printf "posting:               %.1f ms\n", post * 1000
  printf "ratio posting / cp: %.2f\n", post / cp
}'
