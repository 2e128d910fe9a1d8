# Sourced by run.sh and kill.sh with the build folder in $build: the programs, and a work folder
# (removed at exit) holding an installation whose pristine/ folder has the item master of
# 100,000 items and store 1's 20,000 sales lines; the runs work on copies in INVNTORY/.
make_data=$build/bin/tillpost_bench_data
tillpost=$build/bin/tillpost
[[ -x $make_data && -x $tillpost ]] || {
  echo "build the targets tillpost_bench_data and tillpost first" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shop/pristine" "$work/shop/INVNTORY"
"$make_data" "$work/shop/pristine"
vendor=$work/shop/INVNTORY
# A fresh copy of the pristine files in the vendor directory.
fresh() { rm -rf "${vendor:?}"/*; cp "$work/shop/pristine"/* "$vendor"/; }
