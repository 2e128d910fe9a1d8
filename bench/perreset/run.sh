#!/usr/bin/env bash
# perreset C A ALL on a 1,000,000-item master (228 MB) beside `cp` of the same file, in the same
# run and the same directory, in interleaved rounds; the best round of each counts. Also `cp`
# followed by `sync` of the copy (a copy that is on the disk, as a commit must be), and the peak
# memory of perreset.
#
#   bench/perreset/run.sh [BUILD_DIR] [ITEMS]      (defaults: build, 1000000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
items=${2:-1000000}
for tool in make_item_master perreset; do
  [[ -x $build/bin/$tool ]] || { echo "build the target $tool first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/perreset_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/INVNTORY"
master=$work/master.dat
"$build/bin/make_item_master" "$master" "$items"
echo "item master: $items items, $(stat -c %s "$master") bytes"
echo '<F5>' >"$work/keys"

rounds=${ROUNDS:-3}
best_cp=1e9 best_cp_sync=1e9 best_perreset=1e9 peak_kb=0
now() { date +%s.%N; }
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/copy.dat"
  sync
  t0=$(now); cp "$master" "$work/copy.dat"; t1=$(now)
  cp_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  rm -f "$work/copy.dat"
  sync
  t0=$(now); cp "$master" "$work/copy.dat"; sync "$work/copy.dat"; t1=$(now)
  cp_sync_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  rm -f "$work/copy.dat"

  cp "$master" "$work/INVNTORY/datafile.dat"
  sync
  t0=$(now)
  (cd "$work/INVNTORY" && CORVASEL_KEYS="$work/keys" /usr/bin/time -f %M -o "$work/rss" \
    "$build/bin/perreset" C A ALL >/dev/null 2>&1)
  t1=$(now)
  perreset_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  rss=$(cat "$work/rss")
  best_cp=$(awk -v a="$cp_s" -v b="$best_cp" 'BEGIN { print (a < b ? a : b) }')
  best_cp_sync=$(awk -v a="$cp_sync_s" -v b="$best_cp_sync" 'BEGIN { print (a < b ? a : b) }')
  best_perreset=$(awk -v a="$perreset_s" -v b="$best_perreset" 'BEGIN { print (a < b ? a : b) }')
  peak_kb=$((rss > peak_kb ? rss : peak_kb))
done
awk -v cp="$best_cp" -v cps="$best_cp_sync" -v pr="$best_perreset" -v kb="$peak_kb" 'BEGIN {
  printf "cp:                %.3f s\n", cp
  printf "cp + sync:         %.3f s\n", cps
  printf "perreset C A ALL:  %.3f s (peak memory %.1f MB)\n", pr, kb / 1024
  printf "ratio perreset / cp:        %.2f\n", pr / cp
  printf "ratio perreset / cp + sync: %.2f\n", pr / cps
}'
