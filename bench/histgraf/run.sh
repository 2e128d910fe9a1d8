#!/usr/bin/env bash
# Times the step from a key press to the next graph shown in the headless adapter: histgraf runs
# over a history of 20,000 items with a key script of one "n" per item (each key reads the next
# index entry and its record, draws the whole item screen on the other page and shows it); the
# time of a run with "x" alone (start-up and the first graph) is taken off and the rest divided
# by the keys. Once without and once with the graph log, which writes 64,000 pixels as text at
# every key. Best of three runs each.
#
#   bench/histgraf/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
maker=$build/bin/histgraf_bench_history
graph=$build/bin/histgraf
[[ -x $maker && -x $graph ]] || { echo "build histgraf and histgraf_bench_history first" >&2; exit 1; }

items=20000
logged_keys=2000  # each logged graph is 65 kB of log
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/INVNTORY"
"$maker" "$work/INVNTORY" "$items"
keys() { { for ((i = 1; i < $1; i++)); do printf n; done; printf x; } >"$2"; }
keys "$items" "$work/keys"
keys "$logged_keys" "$work/logged"
keys 1 "$work/leave"

TIMEFORMAT=%R
# Seconds of one run: KEYS [LOG]
once() {
  local log=${2:-}
  { time (cd "$work/INVNTORY" && CORVASEL_GRAPHICS=16 CORVASEL_KEYS="$1" \
      CORVASEL_GRAPHLOG="$log" "$graph" 1 Bench >/dev/null 2>&1); } 2>&1
  [[ -z $log ]] || rm -f "$log"
}
best() { # the best of 3 runs
  local b=1e9 s
  for r in 1 2 3; do
    s=$(once "$@")
    b=$(awk -v a="$s" -v b="$b" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$b"
}
start=$(best "$work/leave")
plain=$(best "$work/keys")
start_log=$(best "$work/leave" "$work/graph.log")
logged=$(best "$work/logged" "$work/graph.log")
awk -v s="$start" -v p="$plain" -v sl="$start_log" -v l="$logged" -v n="$items" \
    -v nl="$logged_keys" 'BEGIN {
  printf "start-up and first graph:        %.1f ms\n", s * 1000
  printf "key press to next graph:         %.3f ms (goal: under 10 ms)\n", (p - s) * 1000 / (n - 1)
  printf "the same with the graph log:     %.3f ms\n", (l - sl) * 1000 / (nl - 1)
}'
