#!/usr/bin/env bash
# The message box of a script error whose message is far wider than the screen, on a real X server of
# 1024 x 768 without a window manager (Xvfb): the box lies within the screen, and its text is broken into
# lines (the box is taller than the box of a short message). Skipped (passes with a note) without Xvfb or
# xwininfo.
# Usage: error_box_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb xwininfo
wyfr=$1
clean_on_exit
start_game_display "$root" 1024x768x24
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# box NAME MESSAGE: runs a game whose start-up script throws MESSAGE; "LEFT TOP WIDTH HEIGHT" of the box
# of its report in $geometry (empty when none was shown)
box() {
  local id
  mkdir -p "$root/$1"
  printf 'throw new Exception("%s");\n' "$2" > "$root/$1/startup.vex"
  "$wyfr" -datapath="$root/data" "$root/$1" > "$root/$1.out" 2>&1 &
  game=$!
  geometry=
  if wait_mapped "$game" wyfr; then
    # the box: the top-level window of that caption that no window class names
    id=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "wyfr": ().*/\1/p' | head -1)
    [ -n "$id" ] && geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF }
      /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
  fi
  [ -n "$geometry" ] || { fail "$1: no message box"; cat "$root/$1.out"; }
  kill -9 "$game" 2> /dev/null
  wait "$game" 2> /dev/null
  game=
}

box short "short"
read -r _ _ _ shortHeight <<< "${geometry:-0 0 0 0}"
long=$(printf 'This message is much wider than the screen. %.0s' $(seq 1 12))
box long "$long"
if [ -n "$geometry" ]; then
  read -r x y w h <<< "$geometry"
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1024 ] || [ $((y + h)) -gt 768 ]; then
    fail "the box of a long message (${w}x$h at $x,$y) does not lie within the 1024x768 screen"
  fi
  [ "$h" -gt "$shortHeight" ] ||
    fail "the long message was not broken into lines (box ${w}x$h, $shortHeight high for a short one)"
fi

[ "$fails" = 0 ] && echo "error box under X: passed"
exit "$fails"
