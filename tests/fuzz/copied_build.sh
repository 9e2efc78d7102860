#!/bin/sh
# copied_build.sh BIN NAME...: the fuzz target fuzz_NAME of the build folder BIN, copied with BIN's
# plugin/ folder into a new folder, runs one seed of its corpus there and takes its modules from the
# copy's plugin/ folder: a build moved elsewhere keeps working once the build folder is gone.
set -eu
bin=$1
shift
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp -R "$bin/plugin" "$work/bin/plugin"
fails=0
for name; do
  cp "$bin/fuzz_$name" "$work/bin/"
  seed=$(find "$corpus/$name" -type f | sort | head -1)
  # the dynamic loader names every module it maps
  if ! LD_DEBUG=files "$work/bin/fuzz_$name" "$seed" > "$work/$name.out" 2>&1; then
    echo "fuzz_$name: the copy failed"; tail -20 "$work/$name.out"; fails=$((fails + 1)); continue
  fi
  if grep -qF "file=$bin/plugin/" "$work/$name.out"; then
    echo "fuzz_$name: the copy loaded a module of the build folder:"
    grep -F "file=$bin/plugin/" "$work/$name.out" | head -3
    fails=$((fails + 1))
  elif ! grep -qF "file=$work/bin/plugin/" "$work/$name.out"; then
    echo "fuzz_$name: the copy loaded no module from its plugin/ folder"; fails=$((fails + 1))
  fi
done
[ "$fails" = 0 ] && echo "copied fuzz targets: all passed"
exit "$fails"
