#!/usr/bin/env bash
# The pad of a script error stays in front once its message box is answered, on a real X server of
# 1024 x 768 without a window manager (Xvfb): the pad never gets the focus there, and the box, closing,
# raises the window that had it; a layered game window of 800 x 600 in the middle of the screen lies over
# the place of the pad, yet a moment after OK nothing of the game shows within the pad. Skipped (passes
# with a note) without Xvfb, xdotool, xwininfo or ImageMagick's import.
# Usage: error_pad_front_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo import convert
wyfr=$1
clean_on_exit
start_game_display "$root" 1024x768x24
fails=0
fail() { echo "FAIL: $*"; cat "$root/out"; fails=$((fails + 1)); }

# a magenta game window in the middle of the screen; the error, with a message far wider than the
# screen, comes from a timer once the window is up
if ! start_long_error_game "$wyfr" "$root" 'setInnerSize(800, 600);
  base = new Layer(this, null);
  base.setImageSize(800, 600);
  base.setSizeToImageSize();
  base.fillRect(0, 0, 800, 600, 0xFFFF00FF);
  setPos((System.desktopWidth - width) \ 2, (System.desktopHeight - height) \ 2);'; then
  fail "no message box"
  exit "$fails"
fi
answer_boxes
sleep 1
read -r gx gy gw gh <<< "$(window_geometry game || echo "0 0 0 0")"
# the pad of the error
read -r px py pw ph <<< "$(error_pad_geometry game)"
if [ "$pw" -le 0 ] || [ "$gw" -le 0 ]; then
  fail "the pad (${pw}x$ph at $px,$py) or the game window (${gw}x$gh at $gx,$gy) is not shown after OK"
elif [ $((gx + gw)) -le "$px" ] || [ $((px + pw)) -le "$gx" ] || [ $((gy + gh)) -le "$py" ] || [ $((py + ph)) -le "$gy" ]; then
  fail "the game window (${gw}x$gh at $gx,$gy) does not lie over the place of the pad (${pw}x$ph at $px,$py)"
else
  import -window root "$root/screen.png"
  magenta=$(convert "$root/screen.png" -crop "${pw}x$ph+$px+$py" +repage -format %c histogram:info:- |
    grep -ic '#FF00FF')
  [ "$magenta" = 0 ] || fail "the game window hides the pad after OK"
fi

[ "$fails" = 0 ] && echo "error pad in front under X: passed"
exit "$fails"
