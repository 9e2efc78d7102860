#!/usr/bin/env bash
# The X server going away under a running game (Xvfb killed while the game's window shows): the run
# ends with status 1, and its log's last line says that the connection to that display was lost.
# Skipped (passes with a note) without Xvfb or xwininfo.
# Usage: display_lost_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xwininfo
wyfr=$1
clean_on_exit
start_game_display "$root" 640x480x24
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$root/game"
printf '%s\n' 'var w = new Window();' 'w.caption = "lost";' 'w.visible = true;' > "$root/game/startup.vex"
"$wyfr" -datapath="$root/data" -forcelog "$root/game" > "$root/out" 2>&1 &
game=$!
if ! wait_mapped "$game" lost; then
  fail "no window"
else
  kill "$xvfb"
  wait "$xvfb" 2> /dev/null
  xvfb=
  for _ in $(seq 1 600); do
    kill -0 "$game" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$game" 2> /dev/null; then
    fail "still running a minute after the server ended"
  else
    wait "$game"
    status=$?
    game=
    [ "$status" = 1 ] || fail "exit status $status, expected 1: $(cat "$root/out")"
    console_lines "$root/data" "$root/lines"
    last=$(tail -n 1 "$root/lines")
    [ "$last" = "The connection to the display \"$DISPLAY\" was lost: the run ends." ] ||
      fail "the log's last line: $last"
  fi
fi

[ "$fails" = 0 ] && echo "display lost: passed"
exit "$fails"
