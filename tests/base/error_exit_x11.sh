#!/usr/bin/env bash
# The exit status of a run that reported an error, on a real X server without a window manager (Xvfb):
# the error's message box is answered with Return, the controller that then shows is closed with a
# window manager's close request, and the run ends with the status the scripts set: 0, as they set
# none. (Without a display the run ends by itself after the report, with status 1: game_folder.sh.)
# Skipped (passes with a note) without Xvfb, xdotool or xwininfo.
# Usage: error_exit_x11.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo
wyfr=$1
clean_on_exit
start_game_display "$root" 800x600x24
fails=0
fail() { echo "FAIL: $*"; cat "$root/out"; fails=$((fails + 1)); }

# window CAPTION: the id of the viewable top-level window of that caption
window() {
  local id
  for id in $(xwininfo -root -children 2> /dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p"); do
    xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && { echo "$id"; return 0; }
  done
  return 1
}

# ended SECONDS: the game has ended within the time; its status in $status
ended() {
  for _ in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$game" 2> /dev/null; then
      wait "$game"; status=$?; game=
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$game"; wait "$game" 2> /dev/null; game=
  return 1
}

mkdir -p "$root/game"
printf '%s\n' 'Debug.message("before");' 'var x = null; x.y = 1;' > "$root/game/startup.vex"
"$wyfr" -datapath="$root/data" "$root/game" > "$root/out" 2>&1 &
game=$!
# the message box of the report, answered until it is gone, then the controller
wait_mapped "$game" wyfr || fail "no message box"
while [ -n "$game" ] && id=$(window wyfr); do
  xdotool windowfocus "$id" 2> /dev/null
  xdotool key Return
  sleep 0.2
done
if ! wait_mapped "$game" "Wayfarer Control"; then
  fail "no controller after the report"
else
  python3 "$here/../support/x11_close.py" "$(window "Wayfarer Control")"
  if ! ended 30; then
    fail "still running after the controller was closed"
  elif [ "$status" != 0 ]; then
    fail "exit status $status, expected 0"
  fi
fi

[ "$fails" = 0 ] && echo "error exit under X: passed"
exit "$fails"
