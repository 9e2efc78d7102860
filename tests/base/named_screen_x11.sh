#!/usr/bin/env bash
# A game on the second screen of a display with two (DISPLAY=:N.1 on Xvfb, screens of 1024 x 768 and
# 800 x 600, no window manager): its window, a script error's message box, pad and controller all open on
# that screen, none on the first, and System reads that screen's size. Skipped (passes with a note) without
# Xvfb, xdotool or xwininfo.
# Usage: named_screen_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo
wyfr=$1
clean_on_exit
start_game_display "$root" 1024x768x24 800x600x24
first=$DISPLAY.0
export DISPLAY=$DISPLAY.1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# the game's caption tells the sizes it reads
game_caption="screen 800x600 desktop 800x600"
if start_long_error_game "$wyfr" "$root" 'caption = "screen " + System.screenWidth + "x" + System.screenHeight +
    " desktop " + System.desktopWidth + "x" + System.desktopHeight;
    setInnerSize(200, 150);'; then
  window_geometry "$game_caption" > /dev/null || fail "no window \"$game_caption\" on the second screen"
  answer_boxes
  for _ in $(seq 1 600); do
    window_geometry "Wayfarer Control" > /dev/null && break
    sleep 0.1
  done
  window_geometry "Wayfarer Control" > /dev/null || fail "no controller on the second screen"
  [ "$(error_pad_geometry "$game_caption")" != "0 0 0 0" ] || fail "no error pad on the second screen"
else
  fail "no message box on the second screen"
fi
on_first=$(DISPLAY=$first xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*("wyfr".*/\1/p' |
  while read -r id; do DISPLAY=$first xwininfo -id "$id" | grep -q IsViewable && echo "$id"; done)
[ -z "$on_first" ] || fail "windows of wyfr on the first screen: $(DISPLAY=$first xwininfo -root -children | grep '("wyfr"')"
[ "$fails" = 0 ] || { DISPLAY=$first xwininfo -root -children; xwininfo -root -children; cat "$root/out"; }
[ "$fails" = 0 ] && echo "windows on the screen DISPLAY names: passed"
exit "$fails"
