#!/usr/bin/env bash
# The pixel routines as the release build makes them (GCC, the release optimisation and the project's x86
# options) use no MMX register, unless the function clears the MMX state (emms) before it returns: GCC's
# vectoriser otherwise keeps small vectors in MMX registers, and the x87 arithmetic after such a routine
# reads garbage. Every file of core/visual/pixelops is compiled, two at a time, and disassembled.
# Usage: release_pixel_routines.sh SOURCE_FOLDER COMPILER_OPTION...
set -u
source=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command -v g++ >/dev/null || { echo "g++ is missing"; exit 1; }

sources=("$source"/core/visual/pixelops/*.cpp)
for file in "${sources[@]}"; do
  [ "$(jobs -rp | wc -l)" -ge 2 ] && wait -n
  g++ -std=c++20 "$@" -DWYFR_BUILDING_ENGINE -I"$source/core/visual/pixelops" -I"$source/core/vex2" \
      -c "$file" -o "$out/$(basename "$file" .cpp).o" 2> "$out/$(basename "$file" .cpp).err" &
done
wait

fails=0
for file in "${sources[@]}"; do
  name=$(basename "$file" .cpp)
  if [ ! -s "$out/$name.o" ]; then
    echo "$name.cpp: did not compile"; cat "$out/$name.err"; fails=$((fails + 1)); continue
  fi
  report=$(objdump -d --no-show-raw-insn -C "$out/$name.o" | awk '
    function done() { if (mm && !emms) printf "%s: %d instructions on MMX registers, no emms\n", fn, mm }
    /^[0-9a-f]+ <.*>:$/ { done(); fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); mm = 0; emms = 0; next }
    /%mm[0-7]/ { mm++ }
    /\temms/ { emms = 1 }
    END { done() }')
  if [ -n "$report" ]; then
    echo "$name.cpp:"; echo "$report"; fails=$((fails + 1))
  fi
done
[ "$fails" = 0 ] && echo "${#sources[@]} files of pixel routines: no MMX state left"
exit "$fails"
