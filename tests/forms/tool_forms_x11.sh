#!/usr/bin/env bash
# Tool forms beside a shown game window on a real X server, with a window manager (twm) and without one:
# after the game's window had the keyboard, a click on the console's expression line lets "3+40" and
# Return be evaluated there, and a click on a pad lets text be typed into it (without a window manager a
# click on the console's log or on the pad gives it the keyboard); keys typed there never reach the game,
# and a click on the game's window afterwards is the game's. Every click on a tool form's button acts, the
# pointer coming onto the button from elsewhere each time: the console's Exec button evaluates the line,
# the controller's buttons show and hide the watch window (W) and the console (C) and show the script
# editor (E).
# Skipped (passes with a note) without Xvfb, xdotool, xwininfo, xclock or twm.
# Usage: tool_forms_x11.sh WYFR GAME.vex
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo xclock twm
wyfr=$1 script=$2
clean_on_exit wm clock
fails=0
fail() { echo "FAIL ($mode): $*"; fails=$((fails + 1)); }
console=コンソール watch=監視式 editor="スクリプトエディタ (メイン)" controller="Wayfarer Control"

# logged LINE COUNT: up to 10 s for the game to have logged LINE COUNT times.
logged() {
  for _ in $(seq 1 100); do
    [ "$(times_logged "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# at CAPTION DX DY: the screen point DX,DY from the top left of the viewable window of that caption.
at() {
  xwininfo -id "$(viewable_window "$1")" | awk -v dx="$2" -v dy="$3" '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { if (dx < 0) dx += w; if (dy < 0) dy += h; print x + dx, y + dy }'
}

# focused CAPTION: up to 10 s for the viewable window of that caption to have the keyboard focus.
focused() {
  for _ in $(seq 1 100); do
    [ "$(xdotool getwindowfocus 2> /dev/null)" = "$(($(viewable_window "$1")))" ] && return 0
    sleep 0.1
  done
  return 1
}

# typed_into CAPTION DX DY TEXT LINE: a click at DX,DY in the window of that caption, then TEXT typed
# (what is in the line or pad first selected, so a retry replaces it) and Return when LINE is not "pad …";
# until the game logged LINE, twice at most; false when it never did.
typed_into() {
  for _ in 1 2; do
    xdotool mousemove $(at "$1" "$2" "$3") click 1
    [ "$mode" = none ] && ! focused "$1" && fail "a click on $1 did not give it the keyboard"
    xdotool key ctrl+a type --delay 30 "$4"
    case $5 in pad\ *) ;; *) xdotool key Return ;; esac
    logged "$5" 1 && return 0
  done
  return 1
}

# toggles CAPTION BUTTON DX ROUNDS: the pointer moved away and onto the controller's button (DX from its
# left), a click after 0.1–0.9 s, ROUNDS times; each click must show or hide the window of that caption.
toggles() {
  local before lost=
  for round in $(seq 1 "$4"); do
    before=$(viewable_window "$1")
    xdotool mousemove 600 200
    xdotool mousemove $(at "$controller" "$3" 17)
    sleep 0.$((RANDOM % 9 + 1))
    xdotool click 1
    for _ in $(seq 1 50); do [ "$(viewable_window "$1")" != "$before" ] && break; sleep 0.1; done
    [ "$(viewable_window "$1")" = "$before" ] && lost="$lost $round"
  done
  [ -z "$lost" ] || fail "clicks on the controller's $2 button did nothing (of $4, round$lost)"
}

# executes ROUNDS: "1+N" typed into the console's expression line, then the pointer moved away and onto
# the console's Exec button and a click after 0.1–0.9 s, ROUNDS times; each must be evaluated.
executes() {
  local lost=
  for round in $(seq 1 "$1"); do
    xdotool mousemove $(at "$console" 150 -10) click 1 key ctrl+a type "1+$round"
    xdotool mousemove 600 200
    xdotool mousemove $(at "$console" 18 -10)
    sleep 0.$((RANDOM % 9 + 1))
    xdotool click 1
    logged "コンソール : 1+$round = (int)$((round + 1))" 1 || lost="$lost $round"
  done
  [ -z "$lost" ] || fail "clicks on the console's Exec button did nothing (of $1, round$lost)"
}

mkdir -p "$root/game"
cp "$script" "$root/game/startup.vex"
for mode in twm none; do
  start_desktop_run "$mode" "$wyfr" "$root/game"
  for caption in main pad "$console" "$controller"; do
    for _ in $(seq 1 600); do [ -n "$(viewable_window "$caption")" ] && break; sleep 0.1; done
  done
  wait_logged_times "$root/data" ready 1 "$game" || fail "the game did not start"
  # the game's window has the keyboard
  xdotool mousemove $(at main 50 50) click 1
  xdotool key a
  logged "key 65" 1 || fail "a key typed after a click on the game's window did not reach it"
  typed_into "$console" 150 -10 "3+40" "コンソール : 3+40 = (int)43" ||
    fail "3+40 typed into the console's expression line was not evaluated"
  if [ "$mode" = none ]; then
    xdotool mousemove $(at main 50 50) click 1
    focused main || fail "a click on the game's window did not give it the keyboard"
    xdotool mousemove $(at "$console" 100 50) click 1
    focused "$console" || fail "a click on the console's log did not give it the keyboard"
  fi
  executes 2
  typed_into pad 50 30 hello "pad hello" || fail "hello typed into the pad did not reach it"
  [ "$(times_logged "key 72")" = 0 ] || fail "a key typed into the pad reached the game"
  [ "$(times_logged "key 51")" = 0 ] || fail "a key typed into the console reached the game"
  xdotool mousemove $(at main 50 50) click 1
  logged click 1 || fail "a click on the game's window after the pad had the keyboard did not reach it"
  xdotool key b
  logged "key 66" 1 || fail "a key typed after a click on the game's window did not reach it"
  # without a window manager most were lost; with one, fewer rounds show they still act
  toggles "$watch" W 49 $([ "$mode" = none ] && echo 8 || echo 4)
  toggles "$console" C 76 2
  toggles "$editor" E 21 1 # it shows over the controller's buttons
  stop_desktop_run
done

[ "$fails" = 0 ] && echo "tool forms under X: passed"
exit "$fails"
