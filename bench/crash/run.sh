#!/usr/bin/env bash
# The long crash test: 300 kills of a writer whose units stay in memory, and 300 of one whose
# units spill under the journal (a memory budget of one page, far below every unit).
#
#   bench/crash/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
test=$build/bin/crash_test
[[ -x $test ]] || { echo "build the target crash_test first ($test)" >&2; exit 1; }
"$test" --kills 300 --seed 7
"$test" --kills 300 --seed 11 --budget 4096 --max-delay-ms 200
