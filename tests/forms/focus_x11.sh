#!/usr/bin/env bash
# The keyboard as the game's windows come and go on a real X server, with a window manager (twm) and
# without one: after a second window was shown and invalidated (twice), and after the console was shown
# and hidden, a typed key still reaches the main window; after the focus went to another program (xclock), a click on the main window gives it the
# keyboard back. Without a window manager an information box takes the keyboard while it is shown: Return
# typed then answers it and never reaches the game, and keys reach the game again once it is answered.
# Skipped (passes with a note) without Xvfb, xdotool, xwininfo, xclock or twm.
# Usage: focus_x11.sh WYFR GAME.vex
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo xclock twm
wyfr=$1 script=$2
clean_on_exit wm clock
fails=0
fail() { echo "FAIL ($mode): $*"; fails=$((fails + 1)); }

# typed KEY CODE COUNT: the key typed (to whichever window has the focus) until the game has logged
# "key CODE" COUNT times; false when it did not within 10 s.
typed() {
  xdotool key "$1"
  for _ in $(seq 1 100); do
    [ "$(times_logged "key $2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$root/game"
cp "$script" "$root/game/startup.vex"
for mode in twm none; do
  start_desktop_run "$mode" "$wyfr" "$root/game"
  for _ in $(seq 1 600); do
    [ -n "$(viewable_window main)" ] && [ -n "$(viewable_window clock)" ] && break
    sleep 0.1
  done
  wait_logged_times "$root/data" ready 1 "$game" || fail "the game did not start"
  # the pointer over no window: the focus is not the pointer's
  xdotool mousemove 600 20
  timeout 10 xdotool windowfocus --sync "$(viewable_window main)" 2> /dev/null
  typed a 65 1 || fail "a key typed before any second window did not reach the game"
  for round in 1 2; do
    xdotool key F2
    wait_logged_times "$root/data" "second gone" "$round" "$game" || fail "round $round: the second window did not come and go"
    typed a 65 $((round + 1)) || fail "round $round: a key typed after the second window went did not reach the game"
  done
  xdotool key F4
  wait_logged_times "$root/data" "console gone" 1 "$game" || fail "the console did not come and go"
  typed a 65 4 || fail "a key typed after the console went did not reach the game"
  timeout 10 xdotool windowfocus --sync "$(viewable_window clock)" 2> /dev/null
  geometry=$(xwininfo -id "$(viewable_window main)" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x + 50, y + 50 }')
  xdotool mousemove $geometry click 1
  typed b 66 1 || fail "a key typed after a click on the main window did not reach the game"
  if [ "$mode" = none ]; then
    xdotool key F3
    for _ in $(seq 1 600); do [ -n "$(viewable_window Information)" ] && break; sleep 0.1; done
    box=$(viewable_window Information)
    if [ -z "$box" ]; then
      fail "the information box did not show"
    else
      for _ in $(seq 1 100); do
        [ "$(xdotool getwindowfocus 2> /dev/null)" = "$((box))" ] && break
        sleep 0.1
      done
      xdotool key Return
      for _ in $(seq 1 100); do [ -z "$(viewable_window Information)" ] && break; sleep 0.1; done
      if [ -n "$(viewable_window Information)" ]; then
        fail "Return typed while the box showed did not answer it"
        xdotool windowfocus "$box" key Return 2> /dev/null
      fi
      wait_logged_times "$root/data" answered 1 "$game" || fail "the box was not answered"
      typed d 68 1 || fail "a key typed after the box was answered did not reach the game"
      [ "$(times_logged "key 13")" = 0 ] || fail "Return typed for the box reached the game"
    fi
  fi
  stop_desktop_run
done

[ "$fails" = 0 ] && echo "keyboard focus under X: passed"
exit "$fails"
