#!/usr/bin/env bash
# Times building the viewer's index of a 400,000-line report beside `wc -l` on the same file, in
# the same run: both as whole processes (start-up included), in interleaved rounds; the best
# round of each counts.
#
#   bench/rptview/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
bench=$build/bin/rptview_index_bench
[[ -x $bench ]] || { echo "build the target rptview_index_bench first ($bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$work/invsumm.prn
"$bench" --make "$report"
echo "report: $(wc -l <"$report") lines, $(stat -c %s "$report") bytes, $("$bench" "$report") index entries"

runs=20
rounds=7
TIMEFORMAT=%R
best_wc=1e9
best_index=1e9
seconds() { { time "$@" >/dev/null; } 2>&1; }
loop() { for ((i = 0; i < runs; i++)); do "$@"; done; }
for ((r = 0; r < rounds; r++)); do
  wc_s=$(seconds loop wc -l "$report")
  index_s=$(seconds loop "$bench" "$report")
  best_wc=$(awk -v a="$wc_s" -v b="$best_wc" 'BEGIN { print (a < b ? a : b) }')
  best_index=$(awk -v a="$index_s" -v b="$best_index" 'BEGIN { print (a < b ? a : b) }')
done
awk -v wc="$best_wc" -v idx="$best_index" -v runs="$runs" 'BEGIN {
  printf "wc -l:       %.2f ms per run\n", wc * 1000 / runs
  printf "index build: %.2f ms per run\n", idx * 1000 / runs
  printf "ratio index / wc -l: %.2f\n", idx / wc
}'
