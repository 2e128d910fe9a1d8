#!/usr/bin/env bash
# Kills tillpost with SIGKILL at random instants while it posts 20,000 lines into a 100,000-item
# master, many times: after each kill (once the next program has opened the directory) the item
# master and the sales files must be exactly as before the posting or exactly as after it, and a
# posting run again must give exactly the files of an uninterrupted one.
#
#   bench/tillpost/kill.sh [BUILD_DIR] [KILLS]      (defaults: build, 200)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
kills=${2:-200}
source "$(dirname "$0")/shop.sh"
printf x >"$work/keys"  # the key a rerun after a finished posting waits for
files=(datafile.dat datafile.ndx datafile.stx 'SLTRX#1.dat' 'SLTRX#1.ndx')
sums() { (cd "$vendor" && for f in "${files[@]}"; do [[ -e $f ]] && md5sum "$f"; done) || true; }
run() { (cd "$vendor" && CORVASEL_KEYS="$work/keys" CORVASEL_PRINTER=/dev/null "$tillpost" "$@"); }

fresh
before=$(sums)
start=$(date +%s%N)
run 1 P
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
after=$(sums)
echo "an uninterrupted posting takes $full_ms ms; $kills kills follow"

as_before=0
as_after=0
for ((k = 1; k <= kills; k++)); do
  fresh
  delay_ms=$(( RANDOM % (full_ms + 20) + 1 ))
  (cd "$vendor" && CORVASEL_KEYS="$work/keys" CORVASEL_PRINTER=/dev/null exec "$tillpost" 1 P) &
  pid=$!
  sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  run 2 E >/dev/null  # the next program opens the directory: the killed unit is finished or undone
  # A journal a commit emptied stays for the next unit; one with anything in it is left over.
  [[ ! -s "$vendor/corvasel.jnl" ]] || { echo "kill $k: a journal is left" >&2; exit 1; }
  now=$(sums)
  if [[ $now == "$before" ]]; then
    as_before=$((as_before + 1))
  elif [[ $now == "$after" ]]; then
    as_after=$((as_after + 1))
  else
    echo "kill $k after $delay_ms ms: neither as before nor as after" >&2
    exit 1
  fi
  run 1 P >/dev/null
  [[ $(sums) == "$after" ]] || { echo "kill $k: the posting run again differs" >&2; exit 1; }
done
echo "$kills kills: $as_before left everything as before, $as_after as after; every rerun posted once"
