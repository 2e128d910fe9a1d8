#!/usr/bin/env bash
# Installs what is missing (Debian, as root), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/packages.sh
ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" "$@"
