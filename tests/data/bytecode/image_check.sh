#!/usr/bin/env bash
# Checks of vexrun -c IMAGE FILE, for each script:
# - a script whose first line says "// refused at line N: ..." holds a constant that no image can
#   carry: compiling ends with status 1 and reports the error with line N on standard error, creates
#   no IMAGE and leaves an existing IMAGE as it was; the script still runs from source;
# - any other script compiles to an image that replaces the file there, begins with the byte-code
#   signature and, when run, prints the same and ends the same as the script itself; an image that
#   cannot be written is reported with status 2 and leaves nothing behind.
# Usage: image_check.sh VEXRUN FILE...
set -u
vexrun=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "$file: $*"
    status=1
}

refused() {
    local line=$1 code
    "$vexrun" "$file" > /dev/null 2> "$work/source.err" || fail "does not run from source: $(cat "$work/source.err")"

    rm -f "$work/image"
    "$vexrun" -c "$work/image" "$file" > "$work/out" 2> "$work/err"
    code=$?
    [ "$code" -eq 1 ] || fail "compiling ends with status $code, not 1"
    grep -q " at $(basename "$file") line $line\$" "$work/err" || fail "the report does not name line $line: $(cat "$work/err")"
    grep -q '^compile error: ' "$work/err" || fail "no compile error is reported: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "compiling prints on standard output: $(cat "$work/out")"
    [ -e "$work/image" ] && fail "an image was created"

    printf 'an older image\n' > "$work/image"
    cp "$work/image" "$work/older"
    "$vexrun" -c "$work/image" "$file" > /dev/null 2>&1
    code=$?
    [ "$code" -eq 1 ] || fail "compiling over an image ends with status $code, not 1"
    cmp -s "$work/image" "$work/older" || fail "the existing image was changed"
    ls "$work" | grep -q '\.part' && fail "files were left beside the image"
    rm -f "$work/image" "$work/older"
}

same_output() {
    local source_code image_code code
    "$vexrun" "$file" > "$work/source.out" 2> /dev/null
    source_code=$?
    printf '%4096s' 'an older and longer file' > "$work/image"
    if ! "$vexrun" -c "$work/image" "$file" 2> "$work/compile.err"; then
        fail "does not compile to an image: $(cat "$work/compile.err")"
        return
    fi
    if [ "$(head -c 8 "$work/image" | od -An -c | tr -d ' ')" != 'VEX2100\0' ]; then
        fail "the image does not begin with the byte-code signature"
    fi
    "$vexrun" "$work/image" > "$work/image.out" 2> /dev/null
    image_code=$?
    if [ "$source_code" -ne "$image_code" ] || ! cmp -s "$work/source.out" "$work/image.out"; then
        fail "the image ends with $image_code (source: $source_code) or prints otherwise:" \
            "$(diff "$work/source.out" "$work/image.out" | head -20)"
    fi

    rm -rf "$work/folder" && mkdir "$work/folder"
    "$vexrun" -c "$work/folder" "$file" 2> /dev/null
    code=$?
    if [ "$code" -ne 2 ] || [ -n "$(ls -A "$work/folder")" ] || ls "$work" | grep -q '\.part'; then
        fail "writing over a folder ends with $code, not 2, or leaves files behind"
    fi
}

for file in "$@"; do
    line=$(sed -n '1s|^// refused at line \([0-9][0-9]*\):.*|\1|p' "$file")
    if [ -n "$line" ]; then
        refused "$line"
    else
        same_output
    fi
done
exit $status
