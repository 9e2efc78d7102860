#!/usr/bin/env bash
# Saves from scripts (Array.save, saveStruct as text and in binary form, Layer.saveLayerImage) onto a
# link that leads to no file, a loop or a missing target, are refused with "cannot open": the link
# stays as it was and nothing is made where it points. A link to a file saves into that file.
# Usage: save_links.sh VEXRUN
set -u
vexrun=$1 root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$root"
ln -s loop loop
ln -s missing dangling
echo old > file.txt
ln -s file.txt tofile
cat > saves.vex << 'EOF'
var w = new Window();
var p = new Layer(w, null);
p.setSize(4, 4);
p.setImageSize(4, 4);
var saves = [
    ["save", function(name) { ["x"].save(name); }],
    ["saveStruct", function(name) { ["x"].saveStruct(name); }],
    ["saveStruct b", function(name) { ["x"].saveStruct(name, "b"); }],
    ["saveLayerImage", function(name) { p.saveLayerImage(name); }]];
var names = ["loop", "dangling"];
for (var i = 0; i < saves.count; i++) {
    for (var j = 0; j < names.count; j++) {
        var name = names[j];
        try {
            saves[i][1](name);
            print(saves[i][0] + " " + name + ": saved");
        } catch (e) {
            print(saves[i][0] + " " + name + ": " + (e.message.indexOf(Storages.getFullPath(name)) >= 0 ? "refused" : e.message));
        }
    }
}
["through"].save("tofile");
EOF
expected='save loop: refused
save dangling: refused
saveStruct loop: refused
saveStruct dangling: refused
saveStruct b loop: refused
saveStruct b dangling: refused
saveLayerImage loop: refused
saveLayerImage dangling: refused'
out=$("$vexrun" saves.vex 2> err)
[ "$out" = "$expected" ] || fail "the saves gave:"$'\n'"$out"$'\n'"$(cat err)"
[ "$(readlink loop)" = loop ] || fail "loop is no longer a link to itself"
[ "$(readlink dangling)" = missing ] || fail "dangling is no longer a link to missing"
[ "$(readlink tofile)" = file.txt ] || fail "tofile is no longer a link to file.txt"
[ ! -e missing ] || fail "a save made the dangling link's target"
listing=$(ls -A | tr '\n' ' ')
[ "$listing" = "dangling err file.txt loop saves.vex tofile " ] || fail "the folder holds: $listing"
[ "$(iconv -f UTF-16 -t UTF-8 file.txt | tr -d '\r\n')" = through ] || fail "the save through tofile did not reach file.txt"

[ "$fails" = 0 ] && echo "save links: all passed"
exit "$fails"
