#!/usr/bin/env bash
# The suite's passes side by side with the limit of the same bytes and with SQLite 3 doing the
# same logical work, in one run: whole processes, start-up included, interleaved rounds, the
# best round of each counting; peak memory of each program (GNU time).
#
#   bench/suite/run.sh [BUILD_DIR] [ITEMS...]      (defaults: build, 10000 100000)
#
# ROUNDS (default 3) rounds a size. 1000000 is a size too (slow: a 228 MB item master; control
# numbers are five digits, so beyond 100,000 items they repeat, and a program that refuses
# such a master shows "does not take it"). For each size, in an installation made by setup, the
# data of bench/suite/make_data.cpp, then
#   invsumm S, cntform 1 C, histlist ALL,   beside sort --parallel=1 of their own printed text
#   ordprint C and S of 32,767 lines        and SQLite printing the same rows in the same order;
#                                           ordprint C also beside ordprint S;
#   itemedit --export / --import            beside cp (cp + sync for the import) and SQLite's CSV
#                                           output / .import in one transaction;
#   fixfiles (every file checked, every     beside cp + sync of the files it checks and SQLite's
#   index rebuilt): fixfiles_insert over    REINDEX of every index;
#   the data maker's files (indexes built
#   by inserts, restored before each run),
#   fixfiles_own right after, over the
#   indexes it built (those pages come out
#   the same: nothing to write)
#   sugorder 1, rcvorder R 2, rcvitem X 2,  beside cp + sync of the item master (histxfer: and of
#   tillpost 1 P, perreset C A ALL,         the history) and SQLite making the same changes;
#   rankcode 1, histxfer ALL r
#   tillin 1: open (and leave) over a       beside the same open over an empty sales file and
#   sales file of a line an item (at most   SQLite opening its table at the first line; a saved
#   100,000); 20 lines saved, the open      line beside one write and fsync and SQLite's UPDATE
#   taken off, a twentieth is "line"        of a line in a transaction of its own (the write:
#                                           20 of 74 bytes, each synced, a twentieth);
#   savedisk, loaddisk                      beside tar czf / tar xzf of the same files.
# KEEP_WORK=1 keeps the work folder (its name is in TMPDIR, suite_bench.*).
# SQLite runs with synchronous=FULL, its work in one transaction (left out when there is no
# sqlite3, or when SQLITE3 is set empty). Ratios below 1.0 are ahead. Each row ends with whether
# the goal for it is met: ahead of SQLite; within 3 x its limit (reports: sort of their text;
# update passes and fixfiles: cp + sync); savedisk and loaddisk at or below tar; ordprint C
# within 1.5 x ordprint S; the tillin open within 1.5 x the open over an empty file; peak memory
# at most 64 MB.
#
# Status 1 when a program failed at a size of at most 100,000 items; a run at 200 items is a
# test (suite_bench_smoke).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000)
bin=$build/bin
for p in setup suite_bench_data invsumm cntform histlist ordprint itemedit fixfiles sugorder \
  rcvorder rcvitem tillin tillpost perreset rankcode histxfer savedisk loaddisk; do
  [[ -x $bin/$p ]] || { echo "build the target $p first ($bin/$p)" >&2; exit 1; }
done
sqlite=${SQLITE3-$(command -v sqlite3 || true)}
[[ -n $sqlite ]] || echo "no sqlite3: the SQLite column is left out (apt-get install sqlite3)"
rounds=${ROUNDS:-3}
export CORVASEL_TODAY=2026-12-20 LC_ALL=C PATH=$bin:$PATH
unset CORVASEL_PRINTER CORVASEL_SCREEN CORVASEL_SCREENLOG CORVASEL_BACKUP_DIR

work=$(mktemp -d "${TMPDIR:-/tmp}/suite_bench.XXXXXX")
[[ -n ${KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT
declare -A t rc
# measure NAME COMMAND: one run of the shell command (output thrown away); keeps the best wall
# time of NAME, its exit status and its peak memory in KB (GNU time, in $work/peak.NAME).
measure() {
  local start end status=0
  if [[ -x /usr/bin/time ]]; then
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/peak.$1" bash -c "$2" >/dev/null 2>&1 || status=$?
    end=$EPOCHREALTIME
  else
    start=$EPOCHREALTIME
    bash -c "$2" >/dev/null 2>&1 || status=$?
    end=$EPOCHREALTIME
  fi
  t[$1]=$(awk -v a="$start" -v b="$end" -v c="${t[$1]:-1e9}" \
    'BEGIN { s = b - a; print (s < c ? s : c) }')
  [[ $status -eq 0 ]] || rc[$1]=$status
}
peak() { [[ -s $work/peak.$1 ]] && tail -1 "$work/peak.$1" | awk '{ printf "%.1f", $1 / 1024 }' || echo "-"; }
# sql FILE TEXT...: an SQL script (the lines given), for sqlite3 DB <FILE.
sql() { local f=$1; shift; printf '%s\n' "$@" >"$f"; }
failed=0

for items in "${sizes[@]}"; do
  t=()
  rc=()
  rm -f "$work"/peak.*
  dir=$work/$items
  shop=$dir/shop
  vendor=$shop/INVNTORY
  mkdir -p "$dir/fresh" "$dir/copy" "$dir/backups" "$dir/restore" "$dir/untar"
  setup "$shop" >/dev/null
  suite_bench_data "$vendor" "$items"
  cd "$vendor"
  printf '<Enter>' >"$dir/keys-enter"
  : >"$dir/keys-none"
  printf 'AY' >"$dir/keys-invsumm"
  printf '1<Enter>' >"$dir/keys-sugorder"
  printf '1001<Enter>x' >"$dir/keys-rcvorder"
  received=$(($(wc -l <"$shop/receivex.csv") - 1))
  { printf '1002<Enter>'; head -c "$received" /dev/zero | tr '\0' y; printf x; } >"$dir/keys-rcvitem"
  printf '<F5>' >"$dir/keys-perreset"
  printf '2<Enter>2<Enter>y' >"$dir/keys-history"  # February of the second year
  printf '3<Enter>2<Enter>y' >"$dir/keys-histxfer"  # March
  printf '<Esc>' >"$dir/keys-leave"
  # 20 lines saved, each the count of an item that has a line (the open taken off, a twentieth
  # of the rest is a saved line).
  saved=20
  { for ((i = 1; i <= saved; i++)); do printf '%05d<Enter>1<F1>' "$i"; done; printf '<Esc>'; } \
    >"$dir/keys-line"
  printf '<Enter>Y' >"$dir/keys-loaddisk"
  # One "no key waiting" answer for each line ordprint prints and each item histlist prints.
  idle() { { yes '<Idle>' || true; } | head -n "$1" | tr -d '\n'; }
  idle 32767 >"$dir/keys-ordprint"
  idle $((items + 10)) >"$dir/keys-histlist"
  # The history (one extract), an empty sales file of store 3 (one open), an archive for the
  # restore; the printed texts once, for sort to sort; the CSV for the import and for SQLite.
  CORVASEL_KEYS=$dir/keys-history histxfer ALL r >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-leave tillin 3 >/dev/null 2>&1 || true
  CORVASEL_BACKUP_DIR=$dir/restore savedisk '*.dat' '*.ndx' '*.stx' >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-invsumm CORVASEL_PRINTER=$dir/invsumm.prn invsumm S >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-enter CORVASEL_PRINTER=$dir/cntform.prn cntform 1 C >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-histlist CORVASEL_PRINTER=$dir/histlist.prn \
    histlist ALL Combined >/dev/null 2>&1 || true
  CORVASEL_KEYS=$dir/keys-ordprint CORVASEL_PRINTER=$dir/ordprint.prn \
    ordprint C 1 'p32767#1' 'p32767#1.ndx' 'p32767#1.dat' >/dev/null 2>&1 || true
  itemedit --export "$dir/items.csv" >/dev/null 2>&1 || true
  mkdir -p "$dir/pristine"
  cp -a . "$dir/pristine/"
  archived=(*.dat *.ndx *.stx CORVASEL.GPH history ../titles.nfo ../company.nfo ../CORVASEL.INI)
  tar czf "$dir/restore.tar.gz" "${archived[@]}" 2>/dev/null
  pristine() { local f; for f in "$@"; do cp "$dir/pristine/$f" "$f"; done; }

  if [[ -n $sqlite ]]; then
    # The same data in SQLite (every round changes what it changes: SQLite writes no page whose
    # rows come out the same): the items as exported, the history made from them as the
    # extract made it (a record a stock number), the order, receiving and sales lines as the data maker wrote them.
    db=$dir/shop.db
    months=$(for m in $(seq 1 60); do printf ', m%d' "$m"; done)
    zeros=$(for m in $(seq 1 60); do printf ', 0'; done)
    zero_months=$(for m in $(seq 1 60); do printf ', 0 AS m%d' "$m"; done)
    sold="s1_period_sales + s2_period_sales + s3_period_sales + s4_period_sales + s5_period_sales"
    {
      echo ".mode csv"
      echo ".import '$dir/items.csv' items"
      echo ".import '$shop/order.csv' order_lines"
      echo ".import '$shop/receive.csv' receive_lines"
      echo ".import '$shop/receivex.csv' receivex_lines"
      echo ".import '$shop/sales.csv' sales_lines"
      echo "CREATE TABLE receive AS SELECT * FROM receive_lines;"
      echo "CREATE TABLE receivex AS SELECT * FROM receivex_lines;"
      echo "CREATE TABLE sales AS SELECT * FROM sales_lines;"
      echo "CREATE INDEX items_control ON items(control_number);"
      echo "CREATE INDEX items_stock ON items(stock_number);"
      echo "CREATE INDEX sales_control ON sales(control_number);"
      echo "CREATE TABLE history AS SELECT control_number, description, stock_number, vendor,"
      echo "  s1_on_hand AS on_hand, s1_reorder_point AS reorder_point,"
      echo "  s1_stock_level AS stock_level, s1_on_order AS on_order $zero_months FROM items;"
      echo "CREATE INDEX history_control ON history(control_number);"
      echo "CREATE INDEX history_stock ON history(stock_number);"
      echo "CREATE TABLE sales_before AS SELECT rowid AS id, current_sales, s1_current_sales,"
      echo "  s2_current_sales, s3_current_sales, s4_current_sales, s5_current_sales FROM items;"
    } | "$sqlite" "$db"
    entry=$dir/entry.db
    printf '%s\n' ".mode csv" ".import '$shop/sales.csv' entry" \
      "CREATE INDEX entry_control ON entry(control_number);" | "$sqlite" "$entry"
    q=$dir/sql
    mkdir -p "$q"
    sql "$q/invsumm" "SELECT * FROM items ORDER BY stock_number;"
    sql "$q/cntform" "SELECT * FROM items ORDER BY control_number;"
    sql "$q/histlist" "SELECT * FROM history ORDER BY control_number;"
    sql "$q/ordprint_c" "SELECT * FROM order_lines ORDER BY control_number;"
    sql "$q/ordprint_s" "SELECT * FROM order_lines ORDER BY stock_number;"
    sql "$q/export" ".mode csv" ".headers on" ".output '$dir/sqlite-export.csv'" \
      "SELECT * FROM items;"
    sql "$q/import" "PRAGMA synchronous=FULL;" ".mode csv" "BEGIN;" ".import '$dir/items.csv' items" \
      "CREATE INDEX items_control ON items(control_number);" \
      "CREATE INDEX items_stock ON items(stock_number);" "COMMIT;"
    sql "$q/fixfiles" "PRAGMA synchronous=FULL;" "BEGIN;" "REINDEX;" "COMMIT;"
    sql "$q/sugorder" "PRAGMA synchronous=FULL;" "BEGIN;" "DROP TABLE IF EXISTS suggested;" \
      "CREATE TABLE suggested AS SELECT control_number, stock_number, description, cost," \
      "  retail_price, vendor, s1_stock_level - s1_on_hand - s1_on_order AS quantity" \
      "  FROM items WHERE s1_on_hand + s1_on_order < s1_reorder_point + 0;" \
      "CREATE INDEX suggested_control ON suggested(control_number);" "COMMIT;"
    sql "$q/rcvorder" "PRAGMA synchronous=FULL;" "BEGIN;" \
      "UPDATE items SET s2_on_hand = s2_on_hand + r.quantity," \
      "  s2_on_order = max(0, s2_on_order - r.quantity)" \
      "  FROM (SELECT quantity, (SELECT min(rowid) FROM items AS i" \
      "    WHERE i.control_number = receive.control_number) AS id FROM receive) AS r" \
      "  WHERE items.rowid = r.id;" \
      "DELETE FROM receive;" "COMMIT;"
    sql "$q/rcvitem" "PRAGMA synchronous=FULL;" "BEGIN;" \
      "UPDATE items SET s2_on_hand = s2_on_hand + r.quantity," \
      "  s2_on_order = max(0, s2_on_order - r.quantity)" \
      "  FROM receivex AS r WHERE items.stock_number = r.stock_number;" \
      "DELETE FROM receivex;" "COMMIT;"
    sql "$q/tillpost" "PRAGMA synchronous=FULL;" "BEGIN;" ".output /dev/null" \
      "SELECT s.*, i.description, i.stock_number FROM sales AS s JOIN items AS i" \
      "  ON i.rowid = (SELECT min(rowid) FROM items WHERE control_number = s.control_number)" \
      "  ORDER BY s.control_number;" \
      "UPDATE items SET s1_on_hand = s.new_on_hand," \
      "  s1_period_sales = s1_period_sales + s.units_sold," \
      "  s1_ytd_sold = s1_ytd_sold + s.units_sold," \
      "  s1_current_sales = s1_current_sales + s.units_sold * s.unit_price / 100.0," \
      "  current_sales = current_sales + s.units_sold * s.unit_price / 100.0" \
      "  FROM (SELECT *, (SELECT min(rowid) FROM items AS i" \
      "    WHERE i.control_number = sales.control_number) AS id FROM sales) AS s" \
      "  WHERE items.rowid = s.id;" \
      "DELETE FROM sales;" "COMMIT;"
    sql "$q/perreset" "PRAGMA synchronous=FULL;" "BEGIN;" \
      "UPDATE items SET current_sales = 0, s1_current_sales = 0, s2_current_sales = 0," \
      "  s3_current_sales = 0, s4_current_sales = 0, s5_current_sales = 0;" "COMMIT;"
    sql "$q/rankcode" "PRAGMA synchronous=FULL;" "BEGIN;" \
      "UPDATE items SET s1_sort_code = r.code FROM (SELECT rowid AS id," \
      "  char(64 + ntile(26) OVER (ORDER BY s1_current_sales + 0 DESC)) AS code" \
      "  FROM items WHERE s1_current_sales + 0 > 0) AS r WHERE items.rowid = r.id;" "COMMIT;"
    sql "$q/histxfer" "PRAGMA synchronous=FULL;" "BEGIN;" \
      "UPDATE history SET m15 = $sold, control_number = i.control_number," \
      "  on_hand = i.s1_on_hand, on_order = i.s1_on_order" \
      "  FROM items AS i WHERE history.stock_number = i.stock_number;" \
      "INSERT INTO history (control_number, description, stock_number, vendor $months)" \
      "  SELECT control_number, description, stock_number, vendor $zeros FROM items" \
      "  WHERE stock_number NOT IN (SELECT stock_number FROM history);" \
      "REINDEX history_control;" "COMMIT;"
    sql "$q/tillin_open" "SELECT * FROM entry ORDER BY control_number LIMIT 1;"
    sql "$q/tillin_line" "PRAGMA synchronous=FULL;" \
      "SELECT * FROM entry ORDER BY control_number LIMIT 1;" \
      "$(for ((i = 1; i <= saved; i++)); do
        printf "BEGIN; UPDATE entry SET new_on_hand = new_on_hand + 1, units_sold = units_sold - 1"
        printf " WHERE control_number = '%05d'; COMMIT;\n" "$i"
      done)"
    sql "$q/refill" "DELETE FROM receive; INSERT INTO receive SELECT * FROM receive_lines;" \
      "DELETE FROM receivex; INSERT INTO receivex SELECT * FROM receivex_lines;" \
      "DELETE FROM sales; INSERT INTO sales SELECT * FROM sales_lines;" \
      "UPDATE items SET current_sales = b.current_sales, s1_current_sales = b.s1_current_sales," \
      "  s2_current_sales = b.s2_current_sales, s3_current_sales = b.s3_current_sales," \
      "  s4_current_sales = b.s4_current_sales, s5_current_sales = b.s5_current_sales" \
      "  FROM sales_before AS b WHERE items.rowid = b.id;" \
      "UPDATE items SET s1_sort_code = '';" "UPDATE history SET m15 = 0;"
    lite() { measure "sqlite_$1" "'$sqlite' -bail '${2:-$db}' <'$q/$1'"; }
  fi

  keys() { echo "CORVASEL_KEYS='$dir/keys-$1'"; }
  noprint="CORVASEL_PRINTER=/dev/null"
  order="1 'p32767#1' 'p32767#1.ndx' 'p32767#1.dat'"
  for ((r = 0; r < rounds; r++)); do
    # The reports and the passes that change nothing.
    measure invsumm "$(keys invsumm) $noprint invsumm S"
    measure cntform "$(keys enter) $noprint cntform 1 C"
    measure histlist "$(keys histlist) $noprint histlist ALL Combined"
    measure ordprint_c "$(keys ordprint) $noprint ordprint C $order"
    measure ordprint_s "$(keys ordprint) $noprint ordprint S $order"
    measure export "itemedit --export '$dir/out.csv'"
    measure import "rm -f '$dir/fresh/'datafile.* && cd '$dir/fresh' && itemedit --import '$dir/items.csv'"
    # fixfiles over the data maker's files (insert-built indexes, restored untimed), then over
    # the indexes it has just built (sound; pages that come out the same are not written).
    for f in "$dir"/pristine/*.dat "$dir"/pristine/*.ndx "$dir"/pristine/*.stx; do cp "$f" .; done
    rm -rf history && cp -a "$dir/pristine/history" .
    measure fixfiles_insert "$(keys enter) fixfiles"
    measure fixfiles_own "$(keys enter) fixfiles"
    # The update passes, each over the files as made (restored untimed).
    rm -f 'p1#1.dat' 'p1#1.ndx'
    measure sugorder "$(keys sugorder) sugorder 1"
    rm -f 'p1#1.dat' 'p1#1.ndx'
    pristine 'p1001#2.dat' 'p1001#2.ndx'
    measure rcvorder "$(keys rcvorder) rcvorder R 2"
    pristine 'p1002#2.dat' 'p1002#2.ndx'
    measure rcvitem "$(keys rcvitem) rcvitem X 2"
    pristine 'SLTRX#1.dat' 'SLTRX#1.ndx'
    measure tillpost "$(keys none) $noprint tillpost 1 P"
    measure perreset "$(keys perreset) perreset C A ALL"
    pristine datafile.dat  # the sales the status codes are sorted by, before perreset
    measure rankcode "$(keys none) rankcode 1"
    rm -rf history && cp -a "$dir/pristine/history" .  # March not yet in it
    measure histxfer "$(keys histxfer) histxfer ALL r"
    # Sales entry: the open, the open over an empty file, a saved line.
    pristine 'SLTRX#1.dat' 'SLTRX#1.ndx'
    measure tillin_open "$(keys leave) tillin 1"
    measure tillin_empty "$(keys leave) tillin 3"
    measure tillin_line "$(keys line) tillin 1"
    # Back-up and restore.
    rm -f "$dir"/backups/*
    measure savedisk "CORVASEL_BACKUP_DIR='$dir/backups' savedisk '*.dat' '*.ndx' '*.stx'"
    measure loaddisk "$(keys loaddisk) CORVASEL_BACKUP_DIR='$dir/restore' loaddisk"
    # The limits.
    measure sort_invsumm "sort --parallel=1 -o /dev/null '$dir/invsumm.prn'"
    measure sort_cntform "sort --parallel=1 -o /dev/null '$dir/cntform.prn'"
    measure sort_histlist "sort --parallel=1 -o /dev/null '$dir/histlist.prn'"
    measure sort_ordprint "sort --parallel=1 -o /dev/null '$dir/ordprint.prn'"
    measure cp "cp datafile.dat '$dir/copy/datafile.dat'"
    measure cp_sync "cp datafile.dat '$dir/copy/datafile.dat' && sync '$dir/copy/datafile.dat'"
    measure cp_sync_all "cp *.dat *.ndx *.stx history/* '$dir/copy/' && sync '$dir/copy/'*"
    measure cp_sync_history "cp datafile.dat history/* '$dir/copy/' && sync '$dir/copy/'*"
    measure write "dd if=/dev/zero of='$dir/copy/line' bs=74 count=$saved conv=notrunc"
    measure write_sync "dd if=/dev/zero of='$dir/copy/line' bs=74 count=$saved conv=notrunc oflag=dsync"
    rm -f "$dir/copy/"*
    measure tar_czf "tar czf '$dir/copy/tar.tar.gz' ${archived[*]}"
    measure tar_xzf "tar xzf '$dir/restore.tar.gz' -C '$dir/untar'"
    rm -rf "${dir:?}/copy/"* "${dir:?}/untar/"*
    if [[ -n $sqlite ]]; then
      # rankcode before perreset clears the sales it sorts by; refill puts them back.
      for n in invsumm cntform histlist ordprint_c ordprint_s export fixfiles sugorder rcvorder \
        rcvitem tillpost rankcode perreset histxfer; do
        lite "$n"
      done
      measure sqlite_import "rm -f '$dir/import.db' && '$sqlite' -bail '$dir/import.db' <'$q/import'"
      lite tillin_open "$entry"
      lite tillin_line "$entry"
      "$sqlite" "$db" <"$q/refill"
    fi
  done
  [[ ! -e sortwork.001 && ! -e sortwork.002 ]] || { echo "a sort work file was left" >&2; exit 1; }
  for n in "${!rc[@]}"; do  # a limit or an SQLite run that failed makes its ratios meaningless
    case $n in
      sort_* | cp* | write* | tar_* | sqlite_*)
        echo "$n ended with status ${rc[$n]}" >&2
        failed=1
        ;;
    esac
  done
  # A saved line: its run less the open alone.
  t[line]=$(awk -v a="${t[tillin_line]}" -v b="${t[tillin_open]}" -v n="$saved" \
    'BEGIN { print (a - b) / n }')
  t[write_1]=$(awk -v a="${t[write_sync]}" -v b="${t[write]}" -v n="$saved" \
    'BEGIN { print (a - b) / n }')
  [[ -z ${rc[tillin_line]:-} ]] || rc[line]=${rc[tillin_line]}
  if [[ -n $sqlite ]]; then
    t[sqlite_line]=$(awk -v a="${t[sqlite_tillin_line]}" -v b="${t[sqlite_tillin_open]}" \
      -v n="$saved" 'BEGIN { print (a - b) / n }')
  fi

  echo
  echo "$items items (best of $rounds):"
  printf '%-15s %9s %8s  %-24s %8s  %s\n' program ms "peak MB" "x limit" "x SQLite" goal
  # row NAME KIND LIMIT LIMIT_LABEL [SQLITE]: KIND is the goal of the row: report, update,
  # archive, open or - (ahead of SQLite alone).
  row() {
    local name=$1 kind=$2 limit=$3 label=$4 lite=${5:-}
    local q=0 m status=${rc[$1]:-0}
    [[ -n $lite && -n ${t[$lite]:-} ]] && q=${t[$lite]}
    m=$(peak "$name")
    if [[ $status -ne 0 ]]; then
      printf '%-15s %9s %8s  %-24s %8s  %s\n' "$name" - "$m" - - "does not take it (status $status)"
      if ((items <= 100000)); then failed=1; fi
      return
    fi
    awk -v n="$name" -v k="$kind" -v a="${t[$name]}" -v l="${t[$limit]}" -v ll="$label" -v q="$q" \
      -v m="$m" -v c="${t[ordprint_c]}" -v s="${t[ordprint_s]}" 'BEGIN {
      x = (l > 0 ? a / l : 0)
      miss = ""
      if (q > 0 && a / q >= 1.0) miss = miss " SQLite"
      if ((k == "report" || k == "update") && x > 3.0) miss = miss " limit"
      if (k == "archive" && x > 1.0) miss = miss " tar"
      if (k == "open" && x > 1.5) miss = miss " empty-open"
      if (n == "ordprint_c" && c / s > 1.5) miss = miss " ordprint-S"
      if (m != "-" && m + 0 > 64) miss = miss " 64MB"
      printf "%-15s %9.1f %8s  %6s %-17s %8s  %s\n", n, a * 1000, m,
        (l > 0 ? sprintf("%.2f", x) : "-"), ll, (q > 0 ? sprintf("%.2f", a / q) : "-"),
        (miss == "" ? "goal met" : "MISSED:" miss)
    }'
  }
  row invsumm report sort_invsumm "sort of its text" sqlite_invsumm
  row cntform report sort_cntform "sort of its text" sqlite_cntform
  row histlist report sort_histlist "sort of its text" sqlite_histlist
  row ordprint_c report sort_ordprint "sort of its text" sqlite_ordprint_c
  row ordprint_s report sort_ordprint "sort of its text" sqlite_ordprint_s
  row export - cp "cp" sqlite_export
  row import update cp_sync "cp+sync" sqlite_import
  row fixfiles_insert update cp_sync_all "cp+sync" sqlite_fixfiles
  row fixfiles_own update cp_sync_all "cp+sync" sqlite_fixfiles
  row sugorder update cp_sync "cp+sync" sqlite_sugorder
  row rcvorder update cp_sync "cp+sync" sqlite_rcvorder
  row rcvitem update cp_sync "cp+sync" sqlite_rcvitem
  row tillpost update cp_sync "cp+sync" sqlite_tillpost
  row perreset update cp_sync "cp+sync" sqlite_perreset
  row rankcode update cp_sync "cp+sync" sqlite_rankcode
  row histxfer update cp_sync_history "cp+sync" sqlite_histxfer
  row tillin_open open tillin_empty "open, empty file" sqlite_tillin_open
  row line - write_1 "write+fsync" sqlite_line
  row savedisk archive tar_czf "tar czf" ""
  row loaddisk archive tar_xzf "tar xzf" ""
  awk -v c="${t[ordprint_c]}" -v s="${t[ordprint_s]}" \
    'BEGIN { printf "ordprint C / ordprint S: %.2f\n", c / s }'
  cd "$work"
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$dir"
done
exit "$failed"
