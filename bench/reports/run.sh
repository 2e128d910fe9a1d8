#!/usr/bin/env bash
# Times invsumm S over a 100,000-item master, ordprint S of a 32,767-line purchase order and the
# sort engine alone on its lines (56 runs on sortwork.001, merged), beside `sort` of equivalent
# text files (the same records as lines of the same length) in the same run: whole processes,
# start-up included, interleaved rounds; the best round of each counts.
#
#   bench/reports/run.sh [BUILD_DIR] [ITEMS]      (defaults: build, 100000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
items=${2:-100000}
bin=$build/bin
for p in reports_bench_data invsumm ordprint; do
  [[ -x $bin/$p ]] || { echo "build the target $p first ($bin/$p)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/INVNTORY"
printf 'Main Street\0\0\0\0\0' >"$work/titles.nfo"
"$bin/reports_bench_data" "$work/INVNTORY" "$items"
cd "$work/INVNTORY"
printf 'AY' >"$work/keys-invsumm"
# ordprint polls the keyboard before each line: one "no key waiting" answer each.
for ((i = 0; i < 32767; i++)); do printf '<Idle>'; done >"$work/keys-ordprint"
export CORVASEL_TODAY=2026-12-20 LC_ALL=C

rounds=5
TIMEFORMAT=%R
seconds() { { time "$@" >/dev/null; } 2>&1; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
run_invsumm() {
  CORVASEL_KEYS=$work/keys-invsumm CORVASEL_PRINTER=$work/invsumm.prn "$bin/invsumm" S
  rm -f "$work/invsumm.prn"
}
run_ordprint() {
  CORVASEL_KEYS=$work/keys-ordprint CORVASEL_PRINTER=$work/ordprint.prn \
    "$bin/ordprint" S 1 'p32767#1' 'p32767#1.ndx' 'p32767#1.dat'
  rm -f "$work/ordprint.prn"
}
"$bin/reports_bench_data" --sort 'p32767#1.dat'
b_inv=1e9 b_sort_items=1e9 b_ord=1e9 b_engine=1e9 b_sort_order=1e9
for ((r = 0; r < rounds; r++)); do
  b_inv=$(best "$(seconds run_invsumm)" "$b_inv")
  b_sort_items=$(best "$(seconds sort -k2,2 "$work/items.txt")" "$b_sort_items")
  b_ord=$(best "$(seconds run_ordprint)" "$b_ord")
  b_engine=$(best "$(seconds "$bin/reports_bench_data" --sort 'p32767#1.dat')" "$b_engine")
  b_sort_order=$(best "$(seconds sort -k1.9,1.20 "$work/order.txt")" "$b_sort_order")
done
[[ ! -e sortwork.001 && ! -e sortwork.002 ]] || { echo "a sort work file was left" >&2; exit 1; }
awk -v a="$b_inv" -v b="$b_sort_items" -v c="$b_ord" -v d="$b_sort_order" -v e="$b_engine" \
  -v n="$items" 'BEGIN {
  printf "invsumm S, %d items:               %8.1f ms\n", n, a * 1000
  printf "sort of %d item lines:           %8.1f ms   (invsumm / sort %.1f)\n", n, b * 1000, a / b
  printf "ordprint S, 32767 lines:           %8.1f ms\n", c * 1000
  printf "sort engine alone, 32767 lines:    %8.1f ms\n", e * 1000
  printf "sort of 32767 order lines:         %8.1f ms   (ordprint / sort %.1f, engine / sort %.1f)\n",
    d * 1000, c / d, e / d
}'
