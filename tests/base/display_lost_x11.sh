#!/usr/bin/env bash
# The connection to the X server going away under a running game (Xvfb, no window manager): the run ends
# with status 1 within a minute, and its log's last line, there once, says that the connection to that
# display was lost. Cases:
# - window/server: the server ends while the game's window shows;
# - box/server: the server ends while the message box of an error thrown from a timer shows;
# - box/killed: the box's own connection is killed (xkill on its window) while the game's window stays:
#   the box's process leaves, and the run with it;
# - inform/killed: the same with the box of System.inform, shown by a start-up script.
# Skipped (passes with a note) without Xvfb, xwininfo or xkill.
# Usage: display_lost_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xwininfo xkill
wyfr=$1
clean_on_exit
quiet_game_runs
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cat > "$root/window.vex" << 'EOF'
var w = new Window();
w.caption = "lost";
w.visible = true;
EOF
cat > "$root/box.vex" << 'EOF'
class GameWindow extends Window
{
    var timer;
    function GameWindow()
    {
        super.Window();
        caption = "lost";
        visible = true;
        timer = new Timer(this, "onTimer");
        timer.interval = 200;
        timer.enabled = true;
    }
    function onTimer()
    {
        timer.enabled = false;
        throw new Exception("thrown from a timer");
    }
}
global.game = new GameWindow();
EOF

printf '%s\n' 'System.inform("informed");' > "$root/inform.vex"

# lose NAME SCRIPT CAPTION WHAT: runs the game SCRIPT on a server of its own, waits for the window of
# CAPTION, then ends the server (WHAT "server") or kills that window's client (WHAT "client").
lose() {
  local name=$1 script=$2 caption=$3 what=$4 status id count last
  mkdir -p "$root/$name/game"
  cp "$script" "$root/$name/game/startup.vex"
  start_x11_display "$root/$name" 640x480x24
  "$wyfr" -datapath="$root/$name/data" -forcelog "$root/$name/game" > "$root/$name/out" 2>&1 &
  game=$!
  if ! wait_mapped "$game" "$caption"; then
    fail "$name: no window $caption: $(cat "$root/$name/out")"
  else
    if [ "$what" = server ]; then
      kill "$xvfb"
      wait "$xvfb" 2> /dev/null
      xvfb=
    else
      # the box: the top-level window of that caption that no window class names (another window of
      # the run may carry the caption for a moment first)
      for _ in $(seq 1 600); do
        id=$(xwininfo -root -children | sed -n "s/^ *\(0x[0-9a-f]*\) \"$caption\": ().*/\1/p" | head -1)
        [ -n "$id" ] && break
        sleep 0.1
      done
      [ -n "$id" ] && xkill -id "$id" > /dev/null
    fi
    if ! wait_gone "$game" 60; then
      fail "$name: still running a minute after the connection ended"
    else
      wait "$game"
      status=$?
      game=
      [ "$status" = 1 ] || fail "$name: exit status $status, expected 1: $(cat "$root/$name/out")"
      local line="The connection to the display \"$DISPLAY\" was lost: the run ends."
      console_lines "$root/$name/data" "$root/$name/lines"
      last=$(tail -n 1 "$root/$name/lines")
      [ "$last" = "$line" ] || fail "$name: the log's last line: $last"
      count=$(grep -cFx -- "$line" "$root/$name/lines")
      [ "$count" = 1 ] || fail "$name: the loss logged $count times"
    fi
  fi
  { kill -9 "$game" $xvfb; wait "$game" $xvfb; } 2> /dev/null
  game= xvfb=
}

lose window/server "$root/window.vex" lost server
lose box/server "$root/box.vex" wyfr server
lose box/killed "$root/box.vex" wyfr client
lose inform/killed "$root/inform.vex" Information client

[ "$fails" = 0 ] && echo "display lost: passed"
exit "$fails"
