#!/usr/bin/env bash
# Times rcvorder receiving a 10,000-line purchase order (every line posted, so the run also
# removes the finished order) into a 100,000-item master, beside `cp` of the same datafile.dat,
# in the same run: whole processes, interleaved rounds, the best round of each counts. The data
# are restored from a pristine copy before every receiving run (not timed).
#
#   bench/orders/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
for program in receiving_data rcvorder; do
  [[ -x $build/bin/$program ]] || { echo "build $program first ($build/bin)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pristine" "$work/vendor"
"$build/bin/receiving_data" "$work/pristine"
printf '1001<Enter>x' >"$work/keys"
echo "item master: $(stat -c %s "$work/pristine/datafile.dat") bytes;" \
  "order: $(stat -c %s "$work/pristine/p1001#1.dat") bytes"

rounds=5
TIMEFORMAT=%R
best_cp=1e9
best_receive=1e9
peak_kb=0
restore() {
  rm -f "$work"/vendor/*
  cp "$work"/pristine/* "$work/vendor/"
  sync
}
receive() {
  (cd "$work/vendor" && CORVASEL_KEYS="$work/keys" PATH="$build/bin:$PATH" \
    "$build/bin/receiving_data" --peak "$build/bin/rcvorder" R 1 >/dev/null 2>"$work/rss")
}
seconds() { { time "$@" >/dev/null; } 2>&1; }
for ((r = 0; r < rounds; r++)); do
  cp_s=$(seconds cp "$work/pristine/datafile.dat" "$work/copy.dat")
  rm -f "$work/copy.dat"
  restore
  receive_s=$(seconds receive)
  [[ ! -e "$work/vendor/p1001#1.dat" ]] || { echo "the order was not received" >&2; exit 1; }
  peak_kb=$(awk -v a="$(cat "$work/rss")" -v b="$peak_kb" 'BEGIN { print (a > b ? a : b) }')
  best_cp=$(awk -v a="$cp_s" -v b="$best_cp" 'BEGIN { print (a < b ? a : b) }')
  best_receive=$(awk -v a="$receive_s" -v b="$best_receive" 'BEGIN { print (a < b ? a : b) }')
done
awk -v cp="$best_cp" -v rcv="$best_receive" -v kb="$peak_kb" 'BEGIN {
  printf "cp of datafile.dat:      %.3f s\n", cp
  printf "rcvorder R (10,000 lines): %.3f s, peak memory %.1f MB\n", rcv, kb / 1024
  printf "ratio rcvorder / cp: %.1f\n", rcv / cp
}'
