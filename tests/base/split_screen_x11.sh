#!/usr/bin/env bash
# A screen of 1600 x 900 split into two monitors (xrandr --setmonitor: LEFT 800 x 600 at 0,0 and the
# primary RIGHT 800 x 900 at 800,0; its one output offers no mode of either size), without a window
# manager, under twm (which does not know full-screen windows) and under openbox (which puts them over a
# monitor). A window of 320 x 240 given no position opens centred on the primary monitor. Full screen
# without a change of mode (-fsres=nochange) is entered, over the whole screen. Three rounds of full
# screen and back, the first with the focus given to xclock and back in full screen: each time the
# window's inside comes back to the place and size it had before (whatever frame a window manager puts
# round it), and it is not left marked iconic. Skipped (passes with a note) without Xvfb, xrandr,
# xwininfo, xdotool, xprop or xclock, or when the server cannot split its screen; the cases under twm and
# openbox without them.
# Usage: split_screen_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xrandr xwininfo xdotool xprop xclock
wyfr=$1 script=$2
clean_on_exit wm clock
start_game_display "$root" 1600x900x24
# xclock, on the left monitor, keeps a client connected: the server forgets its monitors when the last
# client leaves
xclock -geometry 100x100+100+100 -title clock &
clock=$!
wait_mapped "$clock" clock || { echo "FAIL: xclock did not start"; exit 1; }
xrandr --setmonitor LEFT 800/211x600/158+0+0 none --setmonitor '*RIGHT' 800/211x900/238+800+0 none 2> /dev/null
xrandr --listmonitors 2> /dev/null | grep -q '\*RIGHT 800/211x900/238+800+0' ||
  { echo "SKIPPED: the server cannot split its screen into monitors"; exit 0; }
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# the id of the game's own window (inside a window manager's frame, when there is one)
game_window() {
  xwininfo -root -tree 2> /dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "full screen game".*/\1/p' | head -1
}

# inside ID: "LEFT TOP WIDTH HEIGHT" of that window on the screen
inside() {
  xwininfo -id "$1" 2> /dev/null | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# logged_count PATTERN: how many of the game's lines match PATTERN (an extended regular expression)
logged_count() {
  console_lines "$root/data" "$root/data.lines"
  grep -cxE -- "$1" "$root/data.lines"
}

# press KEY PATTERN: types KEY into the game until it has logged a line matching PATTERN once more (up to
# 60 s); false when not
press() {
  local before
  before=$(logged_count "$2")
  for _ in $(seq 1 120); do
    xdotool windowfocus "$id" 2> /dev/null
    xdotool key "$1"
    [ "$(logged_count "$2")" -gt "$before" ] && return 0
    sleep 0.5
  done
  return 1
}

# to_clock_and_back: the focus to xclock while in full screen: the window is minimised; mapped and
# focused again, it covers the screen again
to_clock_and_back() {
  local state
  xdotool windowfocus "$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "clock".*/\1/p' | head -1)" 2> /dev/null
  for _ in $(seq 1 100); do
    state=$(xwininfo -id "$id" 2> /dev/null | sed -n 's/^ *Map State: //p')
    [ "$state" != IsViewable ] && break
    sleep 0.1
  done
  [ "$state" != IsViewable ] || { fail "$manager: the window stays shown while xclock has the focus"; return; }
  xdotool windowmap "$id" 2> /dev/null
  for _ in $(seq 1 100); do
    xdotool windowfocus "$id" 2> /dev/null
    [ "$(window_geometry "full screen game")" = "0 0 1600 900" ] && return
    sleep 0.1
  done
  fail "$manager: back from xclock, the window lies at $(window_geometry "full screen game")"
}

# manager_up MANAGER: the window manager has started (twm shows its icon manager; openbox names itself
# on the root window)
manager_up() {
  case $1 in
    twm) xwininfo -root -tree | grep -q '"TWM Icon Manager"' ;;
    *) xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' ;;
  esac
}

for manager in none twm openbox; do
  wm=
  if [ "$manager" != none ]; then
    command -v "$manager" > /dev/null || { echo "SKIPPED under $manager: $manager is not installed"; continue; }
    "$manager" > "$root/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 1 600); do
      manager_up "$manager" && break
      kill -0 "$wm" 2> /dev/null || break
      sleep 0.1
    done
    kill -0 "$wm" 2> /dev/null || { fail "$manager did not start"; cat "$root/wm.log"; continue; }
  fi
  rm -rf "$root/data" "$root/data.lines"
  start_script_game "$wyfr" "$root" "$script" -fslater=yes -fsres=nochange
  wait_logged "$root/data" "in a window" "$game" || fail "$manager: the game did not start"
  id=
  for _ in $(seq 1 100); do
    id=$(game_window)
    [ -n "$id" ] && xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && break
    sleep 0.1
  done
  # placed, and framed by the window manager: the same place twice in a row
  before=
  for _ in $(seq 1 30); do
    sleep 0.3
    [ -n "$before" ] && [ "$(inside "$id")" = "$before" ] && break
    before=$(inside "$id")
  done
  read -r x y w h <<< "$before"
  # centred on the primary monitor (800,0 800 x 900); under a window manager lower by its title bar
  [ $((x + w / 2 - 1200)) -ge -4 ] && [ $((x + w / 2 - 1200)) -le 4 ] && [ $((y + h / 2 - 450)) -ge -4 ] &&
    [ $((y + h / 2 - 450)) -le 40 ] ||
    fail "$manager: the window given no position lies at \"$before\", not centred on the primary monitor"
  for round in 1 2 3; do
    # where the window tells it lies is not looked at: the window manager's frame may still count
    want="full screen 1 at -?[0-9]+,-?[0-9]+ screen 800x900"
    press f "$want" || { fail "$manager, round $round: no \"$want\""; break; }
    for _ in $(seq 1 100); do
      [ "$(window_geometry "full screen game")" = "0 0 1600 900" ] && break
      sleep 0.1
    done
    [ "$(window_geometry "full screen game")" = "0 0 1600 900" ] ||
      fail "$manager, round $round: in full screen the window lies at $(window_geometry "full screen game")"
    [ "$round" = 1 ] && to_clock_and_back
    want="full screen 0 screen 800x900"
    press Return "$want" || { fail "$manager, round $round: no \"$want\""; break; }
    for _ in $(seq 1 100); do
      [ "$(inside "$id")" = "$before" ] && break
      sleep 0.1
    done
    [ "$(inside "$id")" = "$before" ] ||
      fail "$manager, round $round: after full screen the window's inside is \"$(inside "$id")\", not \"$before\""
    xprop -id "$id" WM_STATE 2> /dev/null | grep -q Iconic &&
      fail "$manager, round $round: after full screen the window is marked iconic"
  done
  grep -q "Panic!" "$root/data.lines" && fail "$manager: the mode search found no mode"
  if [ "$fails" != 0 ]; then
    cat "$root/data.lines" "$root/out"
    xwininfo -root -tree
  fi
  { kill -9 $(pgrep -P "$game") "$game"; wait "$game"; } 2> /dev/null
  [ -n "$wm" ] && { kill "$wm"; wait "$wm"; } 2> /dev/null
  [ "$fails" = 0 ] && echo "split screen under $manager: passed"
done
exit "$fails"
