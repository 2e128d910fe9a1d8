#!/usr/bin/env bash
# Installs what is missing (Debian, as root), builds everything and runs every test.
#
#   ./test.sh [--sanitize | --clang] [ctest arguments...]
#
# The plain run builds the Release type (what a shop or a packager builds) with g++ into build/.
# --sanitize builds into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test there; any report of either ends the test that caused it with a failure.
# --clang builds the Release type with clang++ into build-clang/ and runs every test there.
# Every build makes compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/packages.sh
ensure_packages

build_dir=build
config=(-DCMAKE_BUILD_TYPE=Release -DCORVASEL_SANITIZE=OFF)
case "${1:-}" in
  --sanitize)
    shift
    build_dir=build-sanitize
    config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVASEL_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87
    ;;
  --clang)
    shift
    build_dir=build-clang
    config=(-DCMAKE_BUILD_TYPE=Release -DCORVASEL_SANITIZE=OFF -DCMAKE_CXX_COMPILER=clang++)
    ;;
esac
config+=(-DCORVASEL_WERROR=ON -DBUILD_TESTING=ON)

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" "${config[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
