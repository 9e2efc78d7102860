#!/usr/bin/env bash
# The pad of a script error and the controller stay in front once the error's message box is answered,
# on a real X server of 1024 x 768 without a window manager (Xvfb): neither gets the focus there, and the
# box, closing, raises the window that had it; a layered game window of 800 x 600 in the middle of the
# screen lies over the place of the pad, one over the whole screen over the controller's too, yet a
# moment after OK nothing of the game shows within either. Skipped (passes with a note) without Xvfb,
# xdotool, xwininfo or ImageMagick's import.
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

# magenta LEFT TOP WIDTH HEIGHT: the count of the game's magenta pixels on the screen within that area
magenta() {
  import -window root "$root/screen.png"
  convert "$root/screen.png" -crop "${3}x$4+$1+$2" +repage -format %c histogram:info:- | grep -ic '#FF00FF'
}

# in_front NAME "LEFT TOP WIDTH HEIGHT" COVERED: what is wrong with the window of that place (none when
# WIDTH is 0), which shows nothing of the game when it is right, the game lying over it when COVERED is 1
in_front() {
  local x y w h
  read -r x y w h <<< "$2"
  if [ "$w" -le 0 ] || [ "$gw" -le 0 ]; then
    echo "$size: the $1 (${w}x$h at $x,$y) or the game window (${gw}x$gh at $gx,$gy) is not shown after OK"
  elif [ "$3" = 1 ] && { [ $((gx + gw)) -le "$x" ] || [ $((x + w)) -le "$gx" ] || [ $((gy + gh)) -le "$y" ] ||
    [ $((y + h)) -le "$gy" ]; }; then
    echo "$size: the game window (${gw}x$gh at $gx,$gy) does not lie over the place of the $1 (${w}x$h at $x,$y)"
  else
    [ "$(magenta "$x" "$y" "$w" "$h")" = 0 ] || echo "$size: the game window hides the $1 after OK"
  fi
}

# front_faults COVERED: what is wrong with the pad and the controller (shown by the report; the game lies
# over it when COVERED is 1) in front of the game window; nothing once both are right
front_faults() {
  read -r gx gy gw gh <<< "$(window_geometry game || echo "0 0 0 0")"
  in_front pad "$(error_pad_geometry game)" 1
  in_front controller "$(window_geometry "Wayfarer Control" || echo "0 0 0 0")" "$1"
}

# A magenta game window lies over the place of the pad: in the middle of the screen, or (row 1) over the
# whole screen, where it covers the controller too; the error, with a message far wider than the screen,
# comes from a timer once the window is up.
sizes=("800, 600" "System.desktopWidth, System.desktopHeight")
for row in 0 1; do
  size=${sizes[row]}
  if ! start_long_error_game "$wyfr" "$root" "setInnerSize($size);
    base = new Layer(this, null);
    base.setImageSize(width, height);
    base.setSizeToImageSize();
    base.fillRect(0, 0, width, height, 0xFFFF00FF);
    setPos((System.desktopWidth - width) \\ 2, (System.desktopHeight - height) \\ 2);"; then
    fail "$size: no message box"
    continue
  fi
  answer_boxes
  # the game raises the pad and the controller once it is back from the box, which a busy machine delays:
  # up to 30 s for both to be in front
  for _ in $(seq 1 150); do
    faults=$(front_faults "$row")
    [ -z "$faults" ] && break
    sleep 0.2
  done
  [ -z "$faults" ] || fail "$faults"
  kill -9 "$game" 2> /dev/null
  wait "$game" 2> /dev/null
  game=
done

[ "$fails" = 0 ] && echo "error pad and controller in front under X: passed"
exit "$fails"
