#!/usr/bin/env bash
# The message box of a script error shows the same text whatever the locale the environment names, on a
# real X server without a window manager (Xvfb): under LANG=C, and under the name of a locale that is not
# installed (which falls back to C), the box looks exactly as under LANG=C.UTF-8, for a long message
# holding text of the script's own with a character beyond ASCII and a built-in Japanese message (the
# box's heading is Japanese as well), broken into lines as measured. Skipped (passes with a note) without
# Xvfb, xwininfo or ImageMagick's import and compare, or when C.UTF-8 is not installed.
# Usage: error_box_locale_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb xwininfo import compare locale
locale -a | grep -qix 'C.utf-\?8' || { echo "SKIPPED: the locale C.UTF-8 is not installed"; exit 0; }
wyfr=$1
clean_on_exit
start_game_display "$root"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE

# shot NAME LOCALE: runs the game in $root/NAME under LANG=LOCALE and writes a picture of its message
# box, once the box is drawn, to $root/NAME.LOCALE.png (none when no box was shown)
shot() {
  local id picture=$root/$1.$2.png
  LANG=$2 "$wyfr" -datapath="$root/data" "$root/$1" > "$root/$1.out" 2>&1 &
  game=$!
  if wait_mapped "$game" wyfr &&
    id=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "wyfr": ().*/\1/p' | head -1) && [ -n "$id" ]; then
    # drawn once two pictures a moment apart are the same
    for _ in $(seq 1 50); do
      sleep 0.1
      import -window "$id" "$root/last.png" 2> /dev/null || continue
      [ -f "$picture" ] && [ "$(compare -metric AE "$picture" "$root/last.png" null: 2>&1)" = 0 ] && break
      mv "$root/last.png" "$picture"
    done
  fi
  [ -f "$picture" ] || { fail "$1 under LANG=$2: no message box"; cat "$root/$1.out"; }
  kill -9 "$game" 2> /dev/null
  wait "$game" 2> /dev/null
  game=
}

# the script's own text with a character beyond ASCII, and a built-in Japanese message, in a text the box
# breaks into lines as it measures them
mkdir -p "$root/game"
cat > "$root/game/startup.vex" << 'EOF'
var wide = "";
for (var i = 0; i < 6; i++) wide += " This message is much wider than the screen.";
try { noSuchMember(); }
catch (e) { throw new Exception("BEGIN café " + e.message + wide + " END"); }
EOF
shot game C.UTF-8
for lang in C xx_YY.UTF-8; do # the second names no installed locale
  shot game "$lang"
  [ -f "$root/game.C.UTF-8.png" ] && [ -f "$root/game.$lang.png" ] || continue
  differing=$(compare -metric AE "$root/game.C.UTF-8.png" "$root/game.$lang.png" null: 2>&1)
  [ "$differing" = 0 ] || fail "the box under LANG=$lang differs from the box under LANG=C.UTF-8 ($differing pixels)"
done

[ "$fails" = 0 ] && echo "error box under any locale: passed"
exit "$fails"
