#!/usr/bin/env bash
# wyfr GAME.qb8 runs the archive's startup.vex, and the game's files are found inside the archive by
# relative names and, after Storages.addAutoPath("image/"), by file name.
# Usage: game_archive.sh WYFR WRITER
set -eu
wyfr=$1
writer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/startup.vex" <<'VEX'
Debug.console.visible = true;
var a = [];
a.load("data/list.txt");
Debug.message("R:" + a.join(","));
var b = [];
b.load("image/../data/list.txt");
Debug.message("R:" + b.count);
Debug.message("R:" + Storages.isExistentStorage("pic.txt"));
Storages.addAutoPath("image/");
var c = [];
c.load("pic.txt");
Debug.message("R:" + c[0]);
Debug.message("R:" + Storages.isExistentStorage("deep.txt"));
VEX
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
desc = {"out": work + "/GAME.qb8",
        "members": [{"name": "startup.vex", "text": open(work + "/startup.vex").read(), "segments": []},
                    {"name": "data/list.txt", "text": "one\ntwo\nthree\n"},
                    {"name": "Image/Pic.txt", "text": "picture\n", "segments": [[8, "zlib"]]},
                    {"name": "image/sub/deep.txt", "text": "deep\n"}]}
desc["members"][0].pop("segments")
json.dump(desc, open(work + "/game.json", "w"))
PY
rm "$work/startup.vex" # only the archive's copy may be run
python3 "$writer" "$work/game.json" > /dev/null
cd "$work"
# the script's lines reach the log, which the opened console copies to standard error after a time stamp
out=$(SDL_VIDEODRIVER=dummy "$wyfr" GAME.qb8 2>&1 >/dev/null | sed -nE 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} R://p')
expected=$'one,two,three\n3\n0\npicture\n0'
if [ "$out" != "$expected" ]; then
    echo "unexpected output:"; echo "$out"
    exit 1
fi
