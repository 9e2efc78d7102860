#!/bin/bash
# Checks the option area of a linked executable: the .wyfropt section is the 4096-byte area itself, at a
# file offset that is a multiple of 16 in [0x80000, 0x400000), and its marker is nowhere else in the file.
# Prints the area's file offset (decimal) when it is sound.
set -euo pipefail
exe=$1
line=$(readelf -S -W "$exe" | grep -F ' .wyfropt ' || true)
if [ -z "$line" ]; then
    echo "$exe: no .wyfropt section (is cmake/OptionArea.ld linked?)" >&2
    exit 1
fi
# "[Nr] Name Type Address Off Size ...": the bracketed number may hold a space.
read -r offset size < <(echo "${line#*]}" | awk '{ print $4, $5 }')
area=$(( 0x$offset ))
if (( 0x$size != 4096 || area % 16 != 0 || area < 0x80000 || area + 4096 > 0x400000 )); then
    printf '%s: the .wyfropt section (file offset 0x%x, size 0x%s) is not a 16-aligned 4096-byte area in [0x80000, 0x400000)\n' \
        "$exe" "$area" "$size" >&2
    exit 1
fi
marker="XOPT_EMBED""_AREA_"
found=$(LC_ALL=C grep -obUaF "$marker" "$exe" | cut -d: -f1 | tr '\n' ' ')
if [ "$found" != "$area " ]; then
    printf '%s: the option area marker must occur once, at %d; found at: %s\n' "$exe" "$area" "$found" >&2
    exit 1
fi
echo "$area"
