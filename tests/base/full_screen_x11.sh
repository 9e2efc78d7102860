#!/usr/bin/env bash
# A window of 320 x 240 switched to full screen with a change of the screen mode (-fsres=nearest
# -fszoom=no) on a resizable Xephyr of 1024 x 768 nested in Xvfb, without a window manager and under twm
# (which does not know full-screen windows): the screen becomes 320 x 240, the window covers it, at 0,0,
# and a key typed reaches the game; Return then leaves full screen: the screen is 1024 x 768 again and,
# under twm, the window is framed by twm again. Without a window manager, the screen made 800 x 600 by
# xrandr while the game runs in a window: full screen without a change of mode (-fsres=nochange) and
# with one, each giving 800 x 600 back. In full screen, the focus given to xclock and back three times:
# each time the window is minimised (unmapped) and the desktop's mode restored, then it is full screen
# again. Skipped (passes with a note) without Xvfb, Xephyr, xwininfo, xdotool or xclock; the case under
# twm without twm.
# Usage: full_screen_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xwininfo xdotool xclock
wyfr=$1 script=$2
clean_on_exit wm clock
start_nested_display "$root" 1024x768
xclock -geometry 100x100+600+500 -title clock &
clock=$!
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# the parent of the window of that caption: "root" when it is a child of the root window
parent_of() {
  xwininfo -tree -name "$1" 2> /dev/null | sed -n 's/^ *Parent window id: 0x[0-9a-f]* (the root window).*/root/p
    s/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'
}

# [changed=SIZE] round MANAGER FULL BACK OPTION...: the game switched to full screen with the options (at
# its start; with changed, from a window once xrandr made the screen SIZE): the screen is
# FULL (WIDTHxHEIGHT), the window over it at 0,0; a key typed reaches the game; Return leaves full screen
# and the screen is BACK; under twm the window is framed again.
round() {
  local manager=$1 full=$2 back=$3 got parent
  rm -rf "$root/data" "$root/data.lines"
  if [ -n "${changed:-}" ]; then
    # the game starts in a window; the screen is changed; F switches to full screen
    start_script_game "$wyfr" "$root" "$script" -fslater=yes "${@:4}"
    wait_logged "$root/data" "in a window" "$game" || fail "$manager: the game did not start"
    xrandr -s "$changed" 2> /dev/null || fail "xrandr -s $changed failed"
    for _ in $(seq 1 120); do
      xdotool search --name "full screen game" windowfocus 2> /dev/null
      xdotool key f
      console_lines "$root/data" "$root/data.lines"
      grep -q "^full screen 1 " "$root/data.lines" && break
      sleep 0.5
    done
  else
    start_script_game "$wyfr" "$root" "$script" "${@:4}"
  fi
  want="full screen 1 at 0,0 screen $full"
  wait_logged "$root/data" "$want" "$game" || fail "$manager: no \"$want\""
  for _ in $(seq 1 100); do
    got=$(window_geometry "full screen game")
    [ "$got" = "0 0 ${full/x/ }" ] && break
    sleep 0.1
  done
  [ "$got" = "0 0 ${full/x/ }" ] ||
    fail "$manager: the window lies at \"$got\" (left top width height), not over the screen"
  # the game takes the focus a moment after the window got it: the key is typed again until it arrives
  for _ in $(seq 1 120); do
    xdotool key a
    console_lines "$root/data" "$root/data.lines"
    grep -qFx "key 65" "$root/data.lines" && break
    sleep 0.5
  done
  grep -qFx "key 65" "$root/data.lines" || fail "$manager: the key typed did not reach the game"
  [ -n "${trips:-}" ] && round_trips "$manager" "$full" "$back"
  xdotool key Return
  want="full screen 0 screen $back"
  wait_logged "$root/data" "$want" "$game" || fail "$manager: no \"$want\""
  screen_is "$back" || fail "$manager: the screen is $(current_screen) after full screen, not $back"
  if [ "$manager" = twm ]; then
    for _ in $(seq 1 100); do
      parent=$(parent_of "full screen game")
      [ -n "$parent" ] && [ "$parent" != root ] && break
      sleep 0.1
    done
    [ -n "$parent" ] && [ "$parent" != root ] ||
      { fail "$manager: the window left full screen is not framed again"; xwininfo -tree -name "full screen game"; }
  fi
}

# round_trips MANAGER FULL BACK: $trips times the focus to xclock and back: while xclock has it the
# screen is BACK and the game's window minimised (unmapped); mapped and focused again, the window is
# full screen again (FULL, at 0,0).
round_trips() {
  local id clock i state
  id=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "full screen game".*/\1/p' | head -1)
  clock=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "clock".*/\1/p' | head -1)
  for i in $(seq 1 "$trips"); do
    xdotool windowfocus "$clock" 2> /dev/null
    for _ in $(seq 1 100); do
      state=$(xwininfo -id "$id" 2> /dev/null | sed -n 's/^ *Map State: //p')
      screen_is "$3" && [ "$state" != IsViewable ] && break
      sleep 0.1
    done
    sleep 0.5 # nothing shows it again
    state=$(xwininfo -id "$id" 2> /dev/null | sed -n 's/^ *Map State: //p')
    screen_is "$3" && [ "$state" != IsViewable ] ||
      { fail "$1: focus to xclock ($i): the window is $state, the screen $(current_screen), not minimised on $3"; return; }
    xdotool windowmap "$id" 2> /dev/null
    for _ in $(seq 1 100); do
      xdotool windowfocus "$id" 2> /dev/null
      screen_is "$2" && [ "$(window_geometry "full screen game")" = "0 0 ${2/x/ }" ] && break
      sleep 0.1
    done
    screen_is "$2" && [ "$(window_geometry "full screen game")" = "0 0 ${2/x/ }" ] ||
      { fail "$1: back from xclock ($i): the window lies at $(window_geometry "full screen game"), the screen $(current_screen)"; return; }
  done
}

current_screen() {
  xrandr 2> /dev/null | sed -n 's/.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'
}

# screen_is SIZE: the screen has that size (WIDTHxHEIGHT).
screen_is() {
  xrandr 2> /dev/null | grep -q " current ${1/x/ x },"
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
  trips=3 round "$manager" 320x240 1024x768 -fsres=nearest -fszoom=no
  if [ "$manager" = none ]; then
    # the desktop made 800 x 600 by another program while the game runs: full screen starts from that
    # mode and gives it back
    for options in "800x600 -fsres=nochange" "320x240 -fsres=nearest -fszoom=no"; do
      { kill -9 $(pgrep -P "$game") "$game"; wait "$game"; } 2> /dev/null
      xrandr -s 1024x768 2> /dev/null
      changed=800x600 round "$manager" "${options%% *}" 800x600 ${options#* }
    done
    xrandr -s 1024x768 2> /dev/null || fail "xrandr -s 1024x768 failed"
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
