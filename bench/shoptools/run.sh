#!/usr/bin/env bash
# The shop tools on a 100,000-item master, as whole processes (start-up included):
#   - sugorder 1 making a new suggested order (about a third of the items get a line);
#   - savedisk "*.dat" "*.ndx" "*.stx" beside `tar czf` of the same files, in interleaved rounds
#     of the same run; the best round of each counts.
# Peak memory of each (GNU time) when /usr/bin/time is there.
#
#   bench/shoptools/run.sh [BUILD_DIR] [ITEMS]      (defaults: build, 100000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
items=${2:-100000}
bin=$build/bin
for p in shoptools_make_master sugorder savedisk; do
  [[ -x $bin/$p ]] || { echo "build the target $p first ($bin/$p)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vendor=$work/INVNTORY
mkdir -p "$vendor" "$work/backups"
"$bin/shoptools_make_master" "$vendor" "$items"
cd "$vendor"
echo "item master: $items items, $(stat -c %s datafile.dat) + $(stat -c %s datafile.ndx) + $(stat -c %s datafile.stx) bytes"

export PATH=$bin:$PATH
printf '1<Enter>' >"$work/keys"
TIMEFORMAT=%R
seconds() { { time "$@" >/dev/null 2>&1; } 2>&1; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
peak_kb() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  else
    echo "?"
  fi
}

rounds=5
best_sug=1e9
for ((r = 0; r < rounds; r++)); do
  rm -f p1#1.dat p1#1.ndx
  s=$(CORVASEL_KEYS=$work/keys seconds sugorder 1)
  best_sug=$(best "$s" "$best_sug")
done
lines=$(( ($(stat -c %s 'p1#1.dat') - 10) / 83 ))
rm -f p1#1.dat p1#1.ndx
sug_kb=$(CORVASEL_KEYS=$work/keys peak_kb sugorder 1)
rm -f p1#1.dat p1#1.ndx

best_tar=1e9
best_save=1e9
for ((r = 0; r < rounds; r++)); do
  rm -f "$work"/backups/*
  t=$(seconds tar czf "$work/backups/tar.tar.gz" datafile.dat datafile.ndx datafile.stx)
  s=$(seconds savedisk '*.dat' '*.ndx' '*.stx')
  best_tar=$(best "$t" "$best_tar")
  best_save=$(best "$s" "$best_save")
done
tar_bytes=$(stat -c %s "$work/backups/tar.tar.gz")
save_bytes=$(stat -c %s "$work"/backups/INVNTORY-*.tar.gz)
rm -f "$work"/backups/*
save_kb=$(peak_kb savedisk '*.dat' '*.ndx' '*.stx')

awk -v sug="$best_sug" -v lines="$lines" -v tar="$best_tar" -v save="$best_save" \
    -v tb="$tar_bytes" -v sb="$save_bytes" -v skb="$sug_kb" -v vkb="$save_kb" 'BEGIN {
  printf "sugorder 1:      %.3f s (%d lines added), peak %s kB\n", sug, lines, skb
  printf "tar czf:         %.3f s, archive %d bytes\n", tar, tb
  printf "savedisk:        %.3f s, archive %d bytes, peak %s kB\n", save, sb, vkb
  printf "ratio savedisk / tar czf: %.2f\n", save / tar
}'
