#!/usr/bin/env bash
# Times sales entry opening over store 1's sales file: tillin 1 started, its screen shown and
# left with Escape at once, over a file of LINES lines (an item master of as many items), whole
# processes, best of ROUNDS (default 7). The open should cost the same over any file: each line
# gives the size's time over that of the first size, and (with strace) the reads of one start.
#
#   bench/tillin/run.sh [BUILD_DIR] [LINES...]      (defaults: build, 0 100000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(0 100000)
bin=$build/bin
for p in tillin_bench_data tillin setup; do
  [[ -x $bin/$p ]] || { echo "build the target $p first ($bin/$p)" >&2; exit 1; }
done
rounds=${ROUNDS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '<Esc>' >"$work/keys"
TIMEFORMAT=%R
first=""
for lines in "${sizes[@]}"; do
  shop=$work/shop-$lines
  "$bin/setup" "$shop" >/dev/null
  vendor=$shop/INVNTORY
  "$bin/tillin_bench_data" "$vendor" "$lines"
  keep=$work/keep-$lines
  mkdir -p "$keep"
  cp "$vendor"/SLTRX#1.* "$keep"/ 2>/dev/null || true
  best=1e9
  for ((r = 0; r < rounds; r++)); do
    s=$( { time (cd "$vendor" && CORVASEL_KEYS="$work/keys" CORVASEL_SCREEN=/dev/null \
                   "$bin/tillin" 1 >/dev/null 2>&1); } 2>&1)
    best=$(awk -v a="$s" -v b="$best" 'BEGIN { print (a < b ? a : b) }')
  done
  # The open writes nothing over a sound file.
  for f in "$keep"/*; do
    cmp -s "$f" "$vendor/$(basename "$f")" || echo "tillin changed $(basename "$f")" >&2
  done
  [[ -n $first ]] || first=$best
  reads=""
  if command -v strace >/dev/null; then
    (cd "$vendor" && CORVASEL_KEYS="$work/keys" CORVASEL_SCREEN=/dev/null \
       strace -f -e trace=pread64 -o "$work/trace" "$bin/tillin" 1 >/dev/null 2>&1) || true
    reads=$(awk '/pread64/ { n++; split($0, a, "= "); b += a[2] }
                 END { printf "; %d preads, %.0f KB read", n, b / 1024 }' "$work/trace")
  fi
  awk -v n="$lines" -v t="$best" -v f="$first" -v r="$reads" \
    'BEGIN { printf "tillin open, %6d lines: %6.1f ms  (x %.2f the first size)%s\n", n, t * 1000, t / f, r }'
done
