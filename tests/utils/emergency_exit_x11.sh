#!/usr/bin/env bash
# The emergency keys on a real X server (Xvfb): a game stuck in an endless loop of script code is ended
# with status 0 once Ctrl+Alt+F12 is held (xdotool), although its main thread never comes back. Skipped
# (passes with a note) when Xvfb or xdotool is missing or the server cannot start.
# Usage: emergency_exit_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xdotool
wyfr=$1
clean_on_exit
start_game_display "$root"

mkdir -p "$root/game"
printf '%s\n' 'Debug.message("stuck");' 'while (true);' > "$root/game/startup.vex"
"$wyfr" -datapath="$root/data" -forcelog=yes "$root/game" > "$root/out" 2>&1 &
game=$!

# the game has logged "stuck": its main thread is in the loop from then on
if ! wait_logged "$root/data" stuck "$game"; then
  echo "FAIL: the game did not reach its loop"; cat "$root/out" "$root/data.lines"; exit 1
fi

xdotool keydown ctrl+alt+F12
# the keys are held for three seconds before the watchdog acts; twenty are plenty on a loaded machine
for _ in $(seq 1 200); do
  kill -0 "$game" 2> /dev/null || break
  sleep 0.1
done
xdotool keyup ctrl+alt+F12
if kill -0 "$game" 2> /dev/null; then
  echo "FAIL: the game still runs with Ctrl+Alt+F12 held"; cat "$root/out"; exit 1
fi
wait "$game"
status=$?
game=
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; cat "$root/out"; exit 1; }
echo "emergency keys: the stuck game ended"
