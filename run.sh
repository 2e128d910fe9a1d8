#!/usr/bin/env bash
# Starts the suite in this terminal on a demo installation: installs what is missing (Debian, as
# root), builds the programs, creates ./demo with demo data when there is none, and runs the menu
# shell there. It builds into build/ with the same type and options as ./test.sh, so the one
# never undoes the other's build.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
source ./scripts/packages.sh
ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVASEL_SANITIZE=OFF -DCORVASEL_WERROR=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs" --target programs >/dev/null
demo=${CORVASEL_DEMO_DIR:-$here/demo}
if [ ! -f "$demo/CORVASEL.INI" ]; then
  "$here/build/bin/corvasel" setup --demo "$demo"
fi
exec "$here/build/bin/corvasel" -C "$demo" "$@"
