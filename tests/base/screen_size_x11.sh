#!/usr/bin/env bash
# System's screen and desktop sizes follow the screen's size when another program changes it (xrandr on
# a resizable Xephyr nested in Xvfb, no window manager): 800 x 600, 1600 x 1200, back to 1024 x 768. On
# one screen of two monitors (Xephyr +xinerama: 800 x 600 beside 640 x 480), the primary monitor's.
# Skipped (passes with a note) without Xvfb, Xephyr or xrandr.
# Usage: screen_size_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xrandr
wyfr=$1 script=$2
clean_on_exit
start_nested_display "$root" 1024x768
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

start_script_game "$wyfr" "$root" "$script"
seen() { wait_logged "$root/data" "screen $1 desktop 0,0 $1" "$game" || fail "no \"screen $1 desktop 0,0 $1\""; }
seen 1024x768
for size in 800x600 1600x1200 1024x768; do
  xrandr -s "$size" 2> /dev/null || fail "xrandr -s $size failed"
  seen "$size"
done
[ "$fails" = 0 ] || cat "$root/data.lines" "$root/out"
[ "$fails" = 0 ] && echo "screen sizes changed from outside: passed"

# one screen of two monitors (Xinerama): the primary monitor's sizes, not the whole screen's
{ kill -9 $(pgrep -P "$game") "$game"; wait "$game"; kill "$xephyr"; wait "$xephyr"; } 2> /dev/null
export DISPLAY=:$(head -1 "$root/display")
rm -rf "$root/data" "$root/data.lines"
if start_xephyr_as "$root" +xinerama -screen 800x600 -screen 640x480; then
  start_script_game "$wyfr" "$root" "$script"
  seen 800x600
  [ "$fails" = 0 ] || { cat "$root/data.lines" "$root/out"; xdpyinfo -ext XINERAMA 2> /dev/null | tail -4; }
  [ "$fails" = 0 ] && echo "the primary monitor of two: passed"
else
  echo "SKIPPED with two monitors: Xephyr +xinerama did not start"
fi
exit "$fails"
