#!/usr/bin/env bash
# What the message box of a script error covered is drawn again once the box is answered, on a real X
# server of 1024 x 768 without a window manager (Xvfb): a game window that has no layer yet, placed where
# the box of a long message lies over it (and the error's pad does not), shows nothing of the box a
# moment after OK; its inside is plain black. Skipped (passes with a note) without Xvfb, xdotool,
# xwininfo or ImageMagick's import.
# Usage: error_box_uncover_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo import convert
wyfr=$1
clean_on_exit
start_game_display "$root" 1024x768x24
fails=0
fail() { echo "FAIL: $*"; cat "$root/out"; fails=$((fails + 1)); }

# a window at the right edge, halfway down: the box of a long message spans the screen's width there,
# while the pad of the error stays in the middle; the error comes from a timer once the window is up
if ! start_long_error_game "$wyfr" "$root" 'setInnerSize(160, 200);
  setPos(System.desktopWidth - width - 24, (System.desktopHeight - height) \ 2);'; then
  fail "no message box"
  exit "$fails"
fi
read -r bx by bw bh <<< "$(window_geometry wyfr)"
read -r gx gy gw gh <<< "$(window_geometry game)"
if [ $((gx + gw)) -le "$bx" ] || [ $((bx + bw)) -le "$gx" ] || [ $((gy + gh)) -le "$by" ] || [ $((by + bh)) -le "$gy" ]; then
  fail "the box (${bw}x$bh at $bx,$by) does not lie over the game window (${gw}x$gh at $gx,$gy)"
fi
answer_boxes
sleep 1
# the inside of the game window, within its frame, where no other window lies
read -r px py pw ph <<< "$(error_pad_geometry game)"
left=$((gx + 4)) right=$((gx + gw - 4))
[ "$pw" -gt 0 ] && [ $((px + pw)) -gt "$left" ] && left=$((px + pw))
if [ "$right" -le "$left" ]; then
  fail "the pad (${pw}x$ph at $px,$py) hides the game window (${gw}x$gh at $gx,$gy)"
else
  import -window root "$root/screen.png"
  colours=$(convert "$root/screen.png" -crop "$((right - left))x$((gh - 8))+$left+$((gy + 4))" +repage \
    -format %c histogram:info:- | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | sort -u)
  [ "$colours" = "#000000" ] ||
    fail "the game window still shows what the box covered after OK; colours there: $(echo $colours)"
fi

[ "$fails" = 0 ] && echo "error box uncovering under X: passed"
exit "$fails"
