#!/usr/bin/env bash
# N itemedit --import runs started at once into one empty vendor directory, each adding 50
# different items: every run must say it added its 50 items (or say plainly that it could not,
# having added nothing), and afterwards the item master holds the items of every run that said
# so, with both indexes in step (fixfiles finds nothing to mend).
#
#   bench/import_race/run.sh [BUILD_DIR] [RUNS]      (defaults: build, 20)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/import_race.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/INVNTORY"
for ((r = 0; r < runs; r++)); do
  {
    echo "control_number,description,stock_number"
    for ((i = 0; i < 50; i++)); do
      n=$((r * 50 + i + 1))
      printf '%05d,Item %d of run %d,ST-%05d\n' "$n" "$i" "$r" "$n"
    done
  } >"$work/run$r.csv"
done
cd "$work/INVNTORY"
for ((r = 0; r < runs; r++)); do
  "$build/bin/itemedit" --import "../run$r.csv" >"$work/out$r" 2>&1 </dev/null &
done
failed=0
for job in $(jobs -p); do wait "$job" || failed=$((failed + 1)); done
added=$(cat "$work"/out* | grep -c '50 items added' || true)
echo "runs: $runs, said 50 items added: $added, ended with a failure: $failed"
cat "$work"/out* | grep -v '50 items added' | sort | uniq -c | head -5 || true
records=$(( ($(stat -c %s datafile.dat) - 10) / 228 ))
echo "records in datafile.dat: $records (want $((added * 50)))"
"$build/bin/fixfiles" </dev/null >"$work/fixfiles.out" 2>&1 || true
tr -s ' \r' ' ' <"$work/fixfiles.out" | grep -iE 'index|record|rebuil|mend|wrong|step' | head -8 || true
# Every run added its items, and fixfiles found the indexes sound.
[[ $added -eq $runs && $records -eq $((runs * 50)) ]] || exit 1
[[ $(grep -c '(was sound)' "$work/fixfiles.out") -eq 2 ]] || exit 1
