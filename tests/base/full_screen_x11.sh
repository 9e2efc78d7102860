#!/usr/bin/env bash
# A window of 320 x 240 switched to full screen with a change of the screen mode (-fsres=nearest
# -fszoom=no) on a resizable Xephyr of 1024 x 768 nested in Xvfb, without a window manager and under twm
# (which does not know full-screen windows): the screen becomes 320 x 240, the window covers it, at 0,0,
# and a key typed reaches the game; Return then leaves full screen: the screen is 1024 x 768 again and,
# under twm, the window is framed by twm again. Skipped (passes with a note) without Xvfb, Xephyr,
# xwininfo or xdotool; the case under twm without twm.
# Usage: full_screen_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xwininfo xdotool
wyfr=$1 script=$2
clean_on_exit wm
start_nested_display "$root" 1024x768
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# the parent of the window of that caption: "root" when it is a child of the root window
parent_of() {
  xwininfo -tree -name "$1" 2> /dev/null | sed -n 's/^ *Parent window id: 0x[0-9a-f]* (the root window).*/root/p
    s/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'
}

for manager in none twm; do
  wm=
  if [ "$manager" = twm ]; then
    command -v twm > /dev/null || { echo "SKIPPED under twm: twm is not installed"; continue; }
    for _ in 1 2 3; do # a server under load may refuse a connection for a moment
      twm > "$root/twm.log" 2>&1 &
      wm=$!
      for _ in $(seq 1 600); do
        xwininfo -root -children | grep -qE '^ +[1-9][0-9]* child' && break # twm's windows (menus, icon manager) are up
        kill -0 "$wm" 2> /dev/null || break
        sleep 0.1
      done
      kill -0 "$wm" 2> /dev/null && break
      wait "$wm"
      sleep 1
    done
    kill -0 "$wm" 2> /dev/null || { fail "twm did not start"; grep -v 'warning: font' "$root/twm.log"; }
  fi
  rm -rf "$root/data" "$root/data.lines"
  start_script_game "$wyfr" "$root" "$script" -fsres=nearest -fszoom=no
  want="full screen 1 at 0,0 screen 320x240"
  wait_logged "$root/data" "$want" "$game" || fail "$manager: no \"$want\""
  for _ in $(seq 1 100); do
    got=$(window_geometry "full screen game")
    [ "$got" = "0 0 320 240" ] && break
    sleep 0.1
  done
  [ "$got" = "0 0 320 240" ] ||
    fail "$manager: the window lies at \"$got\" (left top width height), not over the screen"
  # the game takes the focus a moment after the window got it: the key is typed again until it arrives
  for _ in $(seq 1 120); do
    xdotool key a
    console_lines "$root/data" "$root/data.lines"
    grep -qFx "key 65" "$root/data.lines" && break
    sleep 0.5
  done
  grep -qFx "key 65" "$root/data.lines" || fail "$manager: the key typed did not reach the game"
  xdotool key Return
  want="full screen 0 screen 1024x768"
  wait_logged "$root/data" "$want" "$game" || fail "$manager: no \"$want\""
  if [ "$manager" = twm ]; then
    for _ in $(seq 1 100); do
      parent=$(parent_of "full screen game")
      [ -n "$parent" ] && [ "$parent" != root ] && break
      sleep 0.1
    done
    [ -n "$parent" ] && [ "$parent" != root ] ||
      { fail "$manager: the window left full screen is not framed again"; xwininfo -tree -name "full screen game"; }
  fi
  if [ "$fails" != 0 ]; then
    cat "$root/data.lines" "$root/out"
    xwininfo -root -children
    [ -n "$wm" ] && { kill -0 "$wm" 2> /dev/null || echo "twm has ended"; grep -v 'warning: font' "$root/twm.log"; }
  fi
  { kill -9 $(pgrep -P "$game") "$game"; wait "$game"; } 2> /dev/null
  [ -n "$wm" ] && { kill "$wm"; wait "$wm"; } 2> /dev/null
  [ "$fails" = 0 ] && echo "full screen under $manager: passed"
done
exit "$fails"
