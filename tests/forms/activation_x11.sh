#!/usr/bin/env bash
# Activation on a real X server, with a window manager (twm) and without one: the focus moved between
# the game's two windows and another program (xclock) with xdotool, and a focused window minimised (with
# twm) or unmapped (without) and brought back. System.onActivate and System.onDeactivate follow the
# focus between the game and the other program, not between the game's own windows; for each window
# and for the application, activation and deactivation alternate.
# Skipped (passes with a note) without Xvfb, xdotool, xwininfo, xclock or twm.
# Usage: activation_x11.sh WYFR GAME.vex
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo xclock twm
wyfr=$1 script=$2
clean_on_exit wm clock
fails=0
fail() { echo "FAIL ($mode): $*"; fails=$((fails + 1)); }

# seen LINE COUNT: up to a minute until the game has logged LINE COUNT times; false when it did not.
seen() {
  wait_logged_times "$root/data" "$1" "$2" "$game" && cp "$root/data.lines" "$root/lines"
}

# focus NAME LINE COUNT: the focus to that window, then until LINE has been logged COUNT times.
focus() {
  xdotool windowfocus "$(viewable_window "$1")" 2> /dev/null
  seen "$2" "$3" || fail "focus to $1: no \"$2\" (${3}th)"
}

# alternate PREFIX: the lines of PREFIX alternate between activate and deactivate.
alternate() {
  grep "^$1 \(de\)\?activate$" "$root/lines" | uniq -d | grep -q . &&
    fail "$1: activation not alternating: $(grep "^$1 " "$root/lines" | tr '\n' ',')"
  return 0
}

mkdir -p "$root/game"
cp "$script" "$root/game/startup.vex"
for mode in twm none; do
  start_desktop_run "$mode" "$wyfr" "$root/game"
  for _ in $(seq 1 600); do
    [ -n "$(viewable_window one)" ] && [ -n "$(viewable_window two)" ] && [ -n "$(viewable_window clock)" ] && break
    sleep 0.1
  done
  if [ -z "$(viewable_window one)" ] || [ -z "$(viewable_window two)" ] || [ -z "$(viewable_window clock)" ]; then
    fail "the windows did not show"
  fi
  focus one "one activate" 1
  focus clock "app deactivate" 1
  focus one "app activate" 1
  focus two "two activate" 1
  focus clock "app deactivate" 2
  focus two "app activate" 2
  focus one "one activate" 2
  # the focused window goes away (focus to None) and comes back
  id=$(viewable_window one)
  if [ "$mode" = twm ]; then
    xdotool windowminimize "$id"
  else
    xdotool windowunmap "$id"
  fi
  seen "app deactivate" 3 || fail "no \"app deactivate\" when the focused window went away"
  xdotool windowmap "$id"
  for _ in $(seq 1 600); do [ -n "$(viewable_window one)" ] && break; sleep 0.1; done
  focus one "app activate" 3
  seen "one activate" 3 || fail "no \"one activate\" after coming back"
  console_lines "$root/data" "$root/lines"
  app=$(grep '^app ' "$root/lines" | tr '\n' ',')
  [ "$app" = "app deactivate,app activate,app deactivate,app activate,app deactivate,app activate," ] ||
    fail "application: $app"
  alternate one
  alternate two
  grep -q '^one deactivate$' "$root/lines" || fail "one was never deactivated"
  stop_desktop_run
done

[ "$fails" = 0 ] && echo "activation under X: passed"
exit "$fails"
