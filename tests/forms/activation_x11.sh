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

# window NAME: the id of the viewable window of that caption (a window manager's frames looked into).
window() {
  local id
  for id in $(xwininfo -root -tree 2> /dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p"); do
    xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && { echo "$id"; return 0; }
  done
}

# seen LINE COUNT: up to a minute until the game has logged LINE COUNT times; false when it did not.
seen() {
  for _ in $(seq 1 600); do
    console_lines "$root/data" "$root/lines"
    [ "$(grep -cFx -- "$1" "$root/lines")" -ge "$2" ] && return 0
    kill -0 "$game" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# focus NAME LINE COUNT: the focus to that window, then until LINE has been logged COUNT times.
focus() {
  xdotool windowfocus "$(window "$1")" 2> /dev/null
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
  start_game_display "$root" 640x480x24
  wm= clock=
  if [ "$mode" = twm ]; then
    # new windows where they ask to be, not placed by hand
    printf '%s\n' 'UsePPosition "on"' 'RandomPlacement' > "$root/twmrc"
    twm -f "$root/twmrc" > "$root/twm.log" 2>&1 &
    wm=$!
  fi
  xclock -geometry 100x100+400+300 -title clock &
  clock=$!
  rm -rf "$root/data"
  "$wyfr" -datapath="$root/data" -forcelog "$root/game" > "$root/out" 2>&1 &
  game=$!
  for _ in $(seq 1 600); do
    [ -n "$(window one)" ] && [ -n "$(window two)" ] && [ -n "$(window clock)" ] && break
    sleep 0.1
  done
  if [ -z "$(window one)" ] || [ -z "$(window two)" ] || [ -z "$(window clock)" ]; then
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
  id=$(window one)
  if [ "$mode" = twm ]; then
    xdotool windowminimize "$id"
  else
    xdotool windowunmap "$id"
  fi
  seen "app deactivate" 3 || fail "no \"app deactivate\" when the focused window went away"
  xdotool windowmap "$id"
  for _ in $(seq 1 600); do [ -n "$(window one)" ] && break; sleep 0.1; done
  focus one "app activate" 3
  seen "one activate" 3 || fail "no \"one activate\" after coming back"
  console_lines "$root/data" "$root/lines"
  app=$(grep '^app ' "$root/lines" | tr '\n' ',')
  [ "$app" = "app deactivate,app activate,app deactivate,app activate,app deactivate,app activate," ] ||
    fail "application: $app"
  alternate one
  alternate two
  grep -q '^one deactivate$' "$root/lines" || fail "one was never deactivated"
  kill "$game" $clock $wm 2> /dev/null
  wait "$game" $clock $wm 2> /dev/null
  game= clock= wm=
  kill "$xvfb"
  wait "$xvfb" 2> /dev/null
  xvfb=
done

[ "$fails" = 0 ] && echo "activation under X: passed"
exit "$fails"
