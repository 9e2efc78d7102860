#!/bin/bash
# Options written into the option area of a copy of wyfr apply: the copy logs to the data folder its
# area names and lists the area's options.
# usage: option_area_copy.sh WYFR CHECK_OPTION_AREA_SCRIPT
set -euo pipefail
wyfr=$1
check=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$wyfr" "$tmp/game"
area=$(bash "$check" "$tmp/game")
printf 'datapath=%s/Data\nforcelog\n;comment\n\0' "$tmp" |
    dd of="$tmp/game" bs=1 seek=$((area + 20)) conv=notrunc status=none
printf 'fromcf=1\n' > "$tmp/game.cf"
# the game beside the executable, so that no chooser is wanted
mkdir "$tmp/content-data"
: > "$tmp/content-data/startup.vex"
SDL_VIDEODRIVER=dummy "$tmp/game" -fromargs >/dev/null
# The data folder keeps its spelling (the log does not make a lower-case twin).
if [ -e "$tmp/data" ]; then echo "a lower-case twin of the data folder was made" >&2; exit 1; fi
log=$(iconv -f UTF-16LE -t UTF-8 "$tmp/Data/wyfr.console.log")
expect() {
    if ! grep -qF -- "$1" <<<"$log"; then
        echo "missing in the log: $1" >&2
        echo "$log" >&2
        exit 1
    fi
}
expect "(info) Loading executable embedded options succeeded."
expect "(info) Loading configuration file \"$tmp/game.cf\" succeeded."
expect "(info) Loading configuration file \"$tmp/Data/game.cfu\" failed (ignoring) : file not found."
expect "(info) Specified option(s) (earlier item has more priority) : -fromargs=yes -fromcf=1 -datapath=$tmp/Data -forcelog=yes"
