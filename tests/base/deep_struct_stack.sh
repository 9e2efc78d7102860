#!/usr/bin/env bash
# Structured data nested 999 deep (inside the limit of 1000) saved as text and in binary form, copied
# with assignStruct and read back with Scripts.evalStorage, as arrays and as dictionaries. With the
# usual stack every one completes. In a process whose stack is small (ulimit -s 256) each one completes
# or is refused with the error of too deep data (the range error; the read error for the binary read):
# none overflows the native stack, a refused save keeps the old file, and no temporary file is left.
# Usage: deep_struct_stack.sh VEXRUN
set -u
vexrun=$1 root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
ulimit -c 0 # an overflow would dump a core

cd "$root" || exit 1
# the read sides: 999 arrays, and 999 dictionaries of one member "k", the innermost empty
python3 - << 'EOF'
open("arrays.bin", "wb").write(b"QDSA100\0" + b"\x91" * 998 + b"\x90")
open("dictionaries.bin", "wb").write(b"QDSA100\0" + b"\x81\xa1k\0" * 998 + b"\x80")
EOF
cat > deep.vex << 'EOF'
var arrays = [], dictionaries = %[];
for (var i = 1; i < 999; i++) {
    arrays = [arrays];
    dictionaries = %[k: dictionaries];
}
var saveDictionary = Dictionary.saveStruct incontextof dictionaries;
function depth(value) {
    var n = 0;
    for (; value !== void; n++)
        value = value instanceof "Array" ? value[0] : value.k;
    return n;
}
var cases = [
    ["arrays text save", function() { arrays.saveStruct("arrays.sav"); return depth(Scripts.evalStorage("arrays.sav")); }],
    ["arrays binary save", function() { arrays.saveStruct("arrays.bsav", "b"); return depth(Scripts.evalStorage("arrays.bsav")); }],
    ["arrays copy", function() { var copy = []; copy.assignStruct(arrays); return depth(copy); }],
    ["dictionaries text save", function() { saveDictionary("dictionaries.sav"); return depth(Scripts.evalStorage("dictionaries.sav")); }],
    ["dictionaries binary save", function() { saveDictionary("dictionaries.bsav", "b"); return depth(Scripts.evalStorage("dictionaries.bsav")); }],
    ["dictionaries copy", function() { var copy = %[]; (Dictionary.assignStruct incontextof copy)(dictionaries); return depth(copy); }],
    ["arrays binary read", function() { return depth(Scripts.evalStorage("arrays.bin")); }],
    ["dictionaries binary read", function() { return depth(Scripts.evalStorage("dictionaries.bin")); }]];
for (var i = 0; i < cases.count; i++) {
    try {
        print(cases[i][0] + ": " + cases[i][1]());
    } catch (e) {
        print(cases[i][0] + ": " + e.message);
    }
}
print("end");
EOF

# run NAME: deep.vex in a copy of the folder, the old saves in place
run() {
  mkdir "$1"
  cp deep.vex arrays.bin dictionaries.bin "$1"
  for old in arrays.sav arrays.bsav dictionaries.sav dictionaries.bsav; do echo old > "$1/$old"; done
  (cd "$1" && exec "$vexrun" deep.vex) > "$1.out" 2> "$1.err"
  echo $? > "$1.status"
}

run usual
expected='arrays text save: 999
arrays binary save: 999
arrays copy: 999
dictionaries text save: 999
dictionaries binary save: 999
dictionaries copy: 999
arrays binary read: 999
dictionaries binary read: 999
end'
[ "$(cat usual.status)" = 0 ] && [ "$(cat usual.out)" = "$expected" ] ||
  fail "with the usual stack (status $(cat usual.status)):"$'\n'"$(cat usual.out; grep -v '^    #' usual.err | head -c 2000)"

(ulimit -s 256 && run small)
status=$(cat small.status)
[ "$status" = 0 ] || fail "with a stack of 256 KB the run ended with status $status:"$'\n'"$(cat small.out; grep -v '^    #' small.err | head -c 2000)"
range='値が範囲外です'
readError='読み込みエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります'
while IFS= read -r line; do
  name=${line%%: *} result=${line#*: }
  case "$name" in
    "arrays text save") file=arrays.sav ;;
    "arrays binary save") file=arrays.bsav ;;
    "dictionaries text save") file=dictionaries.sav ;;
    "dictionaries binary save") file=dictionaries.bsav ;;
    *) file= ;;
  esac
  if [ "$result" = "$range" ] && [[ $name != *read ]]; then
    [ -z "$file" ] || [ "$(cat "small/$file")" = old ] || fail "$name: refused, yet the old file was replaced"
  elif [ "$result" != 999 ] && ! { [ "$result" = "$readError" ] && [[ $name == *"binary read" ]]; } && [ "$line" != end ]; then
    fail "$name: $result"
  fi
done < small.out
grep -qx end small.out || fail "with a stack of 256 KB the run did not reach its end"
left=$(cd small && ls -A | grep '^\.wyfr-save-')
[ -z "$left" ] || fail "with a stack of 256 KB the run left $left"

[ "$fails" = 0 ] && echo "deep structures on a small stack: all passed"
exit "$fails"
