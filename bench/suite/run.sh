#!/usr/bin/env bash
# The suite's whole-file passes side by side with the limit of the same bytes and with SQLite 3
# doing the same logical work, in one run: whole processes, start-up included, interleaved
# rounds, the best round of each counting; peak memory of each program (GNU time).
#
#   bench/suite/run.sh [BUILD_DIR] [ITEMS...]      (defaults: build, 10000 100000)
#
# For each size: an item master of ITEMS items with figures in every store and a purchase
# order of 32,767 lines (bench/reports' data), then
#   invsumm S, cntform 1 C         beside sort --parallel=1 of their own printed text and
#                                  SQLite printing the items in the same order;
#   ordprint C and ordprint S      beside each other (C within 1.5 x S) and SQLite;
#   itemedit --export / --import   beside cp (cp + sync for the import) and SQLite's CSV
#                                  output / .import in one transaction;
#   fixfiles                       (every index rebuilt) beside cp + sync of the three files and
#                                  SQLite's REINDEX of the same two indexes.
# SQLite runs with synchronous=FULL, its work in one transaction. Ratios below 1.0 are ahead.
# Not part of ./test.sh: a run at 100,000 items takes a minute or two.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000)
bin=$build/bin
for p in reports_bench_data invsumm cntform ordprint itemedit fixfiles; do
  [[ -x $bin/$p ]] || { echo "build the target $p first ($bin/$p)" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
rounds=${ROUNDS:-3}
export CORVASEL_TODAY=2026-12-20 LC_ALL=C PATH=$bin:$PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TIMEFORMAT=%R
# seconds NAME COMMAND: wall time of one run of the shell command; its peak memory in KB (GNU
# time) goes to $work/peak.NAME.
seconds() {
  if [[ -x /usr/bin/time ]]; then
    { time /usr/bin/time -f %M -o "$work/peak.$1" bash -c "$2" >/dev/null 2>&1; } 2>&1
  else
    { time bash -c "$2" >/dev/null 2>&1; } 2>&1
  fi
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
peak() { [[ -f $work/peak.$1 ]] && awk '{ printf "%.1f", $1 / 1024 }' "$work/peak.$1" || echo "-"; }

declare -A t
measure() {  # measure NAME COMMAND: keeps the best time of NAME
  local s
  s=$(seconds "$1" "$2")
  t[$1]=$(best "$s" "${t[$1]:-1e9}")
}

for items in "${sizes[@]}"; do
  t=()
  dir=$work/$items
  vendor=$dir/INVNTORY
  mkdir -p "$vendor" "$dir/fresh"
  printf 'Main Street\0\0\0\0\0' >"$dir/titles.nfo"
  "$bin/reports_bench_data" "$vendor" "$items" >/dev/null
  cd "$vendor"
  printf 'AY' >"$dir/keys-invsumm"
  printf '<Enter>' >"$dir/keys-enter"
  for ((i = 0; i < 32767; i++)); do printf '<Idle>'; done >"$dir/keys-ordprint"
  # The printed texts once, for sort to sort, and the CSV for the import and for SQLite.
  CORVASEL_KEYS=$dir/keys-invsumm CORVASEL_PRINTER=$dir/invsumm.prn invsumm S >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-enter CORVASEL_PRINTER=$dir/cntform.prn cntform 1 C >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-ordprint CORVASEL_PRINTER=$dir/ordprint.prn \
    ordprint C 1 'p32767#1' 'p32767#1.ndx' 'p32767#1.dat' >/dev/null 2>&1 || true
  itemedit --export "$dir/items.csv" >/dev/null
  # The same data in SQLite: the items as exported, the order lines as text.
  db=$dir/shop.db
  {
    echo ".mode csv"
    echo ".import $dir/items.csv items"
    echo "CREATE INDEX items_control ON items(control_number);"
    echo "CREATE INDEX items_stock ON items(stock_number);"
  } | sqlite3 "$db"
  cat >"$dir/sqlite-report.sql" <<SQL
.output $dir/sqlite-report.txt
SELECT * FROM items ORDER BY stock_number;
SQL
  cat >"$dir/sqlite-export.sql" <<SQL
.mode csv
.headers on
.output $dir/sqlite-export.csv
SELECT * FROM items;
SQL
  cat >"$dir/sqlite-import.sql" <<SQL
PRAGMA synchronous=FULL;
.mode csv
BEGIN;
.import $dir/items.csv items
CREATE INDEX items_control ON items(control_number);
CREATE INDEX items_stock ON items(stock_number);
COMMIT;
SQL
  cat >"$dir/sqlite-reindex.sql" <<SQL
PRAGMA synchronous=FULL;
BEGIN;
REINDEX items_control;
REINDEX items_stock;
COMMIT;
SQL
  run_import="rm -f '$dir/fresh/'datafile.* && cd '$dir/fresh' && itemedit --import '$dir/items.csv'"
  sqlite_import="rm -f '$dir/import.db' && sqlite3 '$dir/import.db' <'$dir/sqlite-import.sql'"
  keys="CORVASEL_KEYS='$dir/keys-enter'"
  ordprint="CORVASEL_KEYS='$dir/keys-ordprint' CORVASEL_PRINTER=/dev/null ordprint"
  order="1 'p32767#1' 'p32767#1.ndx' 'p32767#1.dat'"
  mkdir -p "$dir/copy"
  for ((r = 0; r < rounds; r++)); do
    measure invsumm "CORVASEL_KEYS='$dir/keys-invsumm' CORVASEL_PRINTER=/dev/null invsumm S"
    measure cntform "$keys CORVASEL_PRINTER=/dev/null cntform 1 C"
    measure ordprint_c "$ordprint C $order"
    measure ordprint_s "$ordprint S $order"
    measure export "itemedit --export '$dir/out.csv'"
    measure import "$run_import"
    measure fixfiles "$keys fixfiles"
    measure sort_invsumm "sort --parallel=1 -o /dev/null '$dir/invsumm.prn'"
    measure sort_cntform "sort --parallel=1 -o /dev/null '$dir/cntform.prn'"
    measure sort_ordprint "sort --parallel=1 -o /dev/null '$dir/ordprint.prn'"
    measure cp "cp datafile.dat '$dir/copy/datafile.dat'"
    measure cp_sync "cp datafile.dat '$dir/copy/datafile.dat' && sync '$dir/copy/datafile.dat'"
    measure cp_sync3 "cp datafile.dat datafile.ndx datafile.stx '$dir/copy/' && sync '$dir/copy/'*"
    measure sqlite_report "sqlite3 '$db' <'$dir/sqlite-report.sql'"
    measure sqlite_export "sqlite3 '$db' <'$dir/sqlite-export.sql'"
    measure sqlite_import "$sqlite_import"
    measure sqlite_reindex "sqlite3 '$db' <'$dir/sqlite-reindex.sql'"
  done
  [[ ! -e sortwork.001 && ! -e sortwork.002 ]] || { echo "a sort work file was left" >&2; exit 1; }
  echo
  echo "$items items (best of $rounds):"
  printf '%-24s %9s %8s  %-26s %s\n' program ms "peak MB" "x limit" "x SQLite"
  row() {  # row NAME LIMIT_NAME LIMIT_LABEL [SQLITE_NAME]
    local q=0
    [[ -n ${4:-} ]] && q=${t[$4]}
    awk -v n="$1" -v a="${t[$1]}" -v l="${t[$2]}" -v ll="$3" -v q="$q" -v m="$(peak "$1")" \
      'BEGIN { printf "%-24s %9.1f %8s  %6.2f %-19s %s\n", n, a * 1000, m, a / l, ll,
               (q > 0 ? sprintf("%.2f", a / q) : "-") }'
  }
  row invsumm sort_invsumm "sort of its text" sqlite_report
  row cntform sort_cntform "sort of its text" sqlite_report
  row ordprint_c sort_ordprint "sort of its text"
  row ordprint_s sort_ordprint "sort of its text"
  row export cp "cp" sqlite_export
  row import cp_sync "cp+sync" sqlite_import
  row fixfiles cp_sync3 "cp+sync" sqlite_reindex
  awk -v c="${t[ordprint_c]}" -v s="${t[ordprint_s]}" \
    'BEGIN { printf "ordprint C / ordprint S: %.2f\n", c / s }'
  cd "$work"
  rm -rf "$dir"
done
