#!/usr/bin/env bash
# The language tour on a display, with a window manager (twm) and without one: it runs to its end and
# stays open with its console until the player closes the console, then ends with status 0. Skipped
# (passes with a note) without Xvfb, xwininfo or twm.
# Usage: language_display.sh WYFR TOUR_FOLDER
set -u
here=$(dirname "$0")
. "$here/../support/xvfb.sh"
. "$here/../support/console_log.sh"
skip_without Xvfb xwininfo twm python3
wyfr=$1 tour=$2 wm=
clean_on_exit wm
fails=0
fail() { echo "FAIL ($mode): $*"; fails=$((fails + 1)); }

for mode in none twm; do
  start_game_display "$root"
  if [ "$mode" = twm ]; then
    printf '%s\n' 'UsePPosition "on"' 'RandomPlacement' > "$root/twmrc"
    twm -f "$root/twmrc" > "$root/twm.log" 2>&1 &
    wm=$!
  fi
  rm -rf "$root/data"
  "$wyfr" -datapath="$root/data" -forcelog=yes "$tour" > "$root/out" 2>&1 &
  game=$!
  for _ in $(seq 1 1200); do
    [ -n "$(viewable_window "コンソール")" ] && break
    kill -0 "$game" 2> /dev/null || break
    sleep 0.05
  done
  if [ -z "$(viewable_window "コンソール")" ]; then
    fail "the console was never shown"
  elif ! wait_logged "$root/data" "(info) Startup script ended." "$game"; then
    fail "the tour did not run to its end"
  else
    grep -qFx "done" "$root/data.lines" || fail "the tour's last line is missing"
    # a run that leaves with its script is gone well within this
    sleep 2
    if ! kill -0 "$game" 2> /dev/null; then
      fail "the run ended with its script, the console still open"
    else
      python3 "$here/../support/x11_close.py" "$(viewable_window "コンソール")"
      if ! wait_gone "$game" 30; then
        fail "still running after the console was closed"
      else
        wait "$game"
        status=$?
        [ "$status" = 0 ] || fail "exit status $status"
      fi
    fi
  fi
  [ "$fails" = 0 ] || cat "$root/out"
  kill "$game" $wm 2> /dev/null
  wait "$game" $wm 2> /dev/null
  game= wm=
  kill "$xvfb"
  wait "$xvfb" 2> /dev/null
  xvfb=
done

[ "$fails" = 0 ] && echo "language tour on a display: passed"
exit "$fails"
