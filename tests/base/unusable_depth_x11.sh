#!/usr/bin/env bash
# An X display that takes no window of the run (Xvfb of depth 8: SDL makes no renderer there, so neither
# the game's window nor the controller nor the error pad can be made): a game whose window cannot be
# made reports it in a message box and, once the box is answered, ends with status 1, saying why in
# its log, never left running with no window and nothing to end it. Cases, each ended within a minute:
# - subclass: the game's window is a Window subclass made by the start-up script, as docs/ show;
# - plain: a top-level `new Window()`;
# - caught: the script catches the failure and makes no window: the run ends as it did, with status 0.
# Skipped (passes with a note) without Xvfb, xwininfo or xdotool.
# Usage: unusable_depth_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xwininfo xdotool
wyfr=$1
clean_on_exit
start_game_display "$root" 640x480x8
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

ended="(info) No window can be made on the display: the run ends."

# depth NAME STATUS BOX: runs the game NAME, answers its message box when BOX is "box", and expects the
# end with STATUS within a minute (with the log's line when STATUS is 1)
depth() {
  local name=$1 expected=$2 box=$3 status
  "$wyfr" -datapath="$root/$name.data" -forcelog "$root/$name" > "$root/$name.out" 2>&1 &
  game=$!
  if [ "$box" = box ]; then
    wait_mapped "$game" wyfr || fail "$name: no message box: $(cat "$root/$name.out")"
    answer_boxes
  fi
  if ! wait_gone "$game" 60; then
    fail "$name: still running a minute after its report (windows: $(xwininfo -root -children | grep -c '"'))"
  else
    wait "$game"
    status=$?
    console_lines "$root/$name.data" "$root/$name.lines"
    [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected: $(cat "$root/$name.out")"
    if [ "$expected" = 1 ]; then
      grep -qFx -- "$ended" "$root/$name.lines" || fail "$name: the end not said: $(cat "$root/$name.lines")"
    fi
  fi
  { kill -9 "$game"; wait "$game"; } 2> /dev/null
  game=
}

mkdir -p "$root/subclass" "$root/plain" "$root/caught"
cat > "$root/subclass/startup.vex" << 'EOF'
class GameWindow extends Window
{
    function GameWindow()
    {
        super.Window();
        caption = "game";
        visible = true;
    }
}
global.game = new GameWindow();
EOF
printf '%s\n' 'var w = new Window();' 'w.visible = true;' > "$root/plain/startup.vex"
printf '%s\n' 'try { var w = new Window(); } catch (e) { Debug.message("caught"); }' > "$root/caught/startup.vex"

depth subclass 1 box
depth plain 1 box
depth caught 0 -

[ "$fails" = 0 ] && echo "display of an unusable depth: passed"
exit "$fails"
