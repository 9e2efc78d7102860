#!/usr/bin/env bash
# A window of 320 x 240 switched to full screen with a change of the screen mode (-fsres=nearest
# -fszoom=no) on a resizable Xephyr of 1024 x 768 nested in Xvfb, without a window manager: the screen
# becomes 320 x 240 and the window covers it, at 0,0. Skipped (passes with a note) without Xvfb, Xephyr or
# xwininfo.
# Usage: full_screen_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xwininfo
wyfr=$1 script=$2
clean_on_exit
start_nested_display "$root" 1024x768
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

start_script_game "$wyfr" "$root" "$script" -fsres=nearest -fszoom=no
want="full screen 1 at 0,0 screen 320x240"
wait_logged "$root/data" "$want" "$game" || fail "no \"$want\""
for _ in $(seq 1 100); do
  got=$(window_geometry "full screen game")
  [ "$got" = "0 0 320 240" ] && break
  sleep 0.1
done
[ "$got" = "0 0 320 240" ] || fail "the window lies at \"$got\" (left top width height), not over the screen"
[ "$fails" = 0 ] || { cat "$root/data.lines" "$root/out"; xwininfo -root -children; }
[ "$fails" = 0 ] && echo "full screen without a window manager: passed"
exit "$fails"
