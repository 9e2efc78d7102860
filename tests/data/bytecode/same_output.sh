#!/usr/bin/env bash
# Compiles each script to a byte-code image with vexrun -c, runs the image, and compares what it
# prints, and how it ends, with a run of the script itself.
# Usage: same_output.sh VEXRUN FILE...
set -u
vexrun=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for file in "$@"; do
    "$vexrun" "$file" > "$work/source.out" 2> /dev/null
    source_code=$?
    if ! "$vexrun" -c "$work/image" "$file" 2> "$work/compile.err"; then
        echo "$file: does not compile to an image:"
        cat "$work/compile.err"
        status=1
        continue
    fi
    if [ "$(head -c 8 "$work/image" | od -An -c | tr -d ' ')" != 'VEX2100\0' ]; then
        echo "$file: the image does not begin with the byte-code signature"
        status=1
    fi
    "$vexrun" "$work/image" > "$work/image.out" 2> /dev/null
    image_code=$?
    if [ "$source_code" -ne "$image_code" ] || ! cmp -s "$work/source.out" "$work/image.out"; then
        echo "$file: the image ends with $image_code (source: $source_code) or prints otherwise:"
        diff "$work/source.out" "$work/image.out" | head -20
        status=1
    fi
done
exit $status
