#!/usr/bin/env bash
# Forms on a real X server without a window manager (Xvfb), 20 runs each: the version form of "-about"
# is mapped and closes on one key (Escape or Return, alternately) pressed as soon as it is mapped; the
# console a game shows is mapped, and the run ends on SIGTERM. Skipped (passes with a note) without
# Xvfb, xdotool or xwininfo.
# Usage: modal_x11.sh WYFR [RUNS]
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo
wyfr=$1 runs=${2:-20}
clean_on_exit
start_game_display "$root"
fails=0
fail() { echo "FAIL: $*"; cat "$root/out"; fails=$((fails + 1)); }

# gone SECONDS: the game has ended within the time
gone() {
  for _ in $(seq 1 $(($1 * 10))); do
    kill -0 "$game" 2> /dev/null || { wait "$game"; game=; return 0; }
    sleep 0.1
  done
  kill -9 "$game"; wait "$game" 2> /dev/null; game=
  return 1
}

mkdir -p "$root/about" "$root/console"
printf 'Debug.message("never");\n' > "$root/about/startup.vex"
printf 'System.exitOnNoWindowStartup = false; Debug.console.visible = true;\n' > "$root/console/startup.vex"
for i in $(seq 1 "$runs"); do
  key=Escape
  [ $((i % 2)) = 0 ] && key=Return
  "$wyfr" -about -datapath="$root/data" "$root/about" > "$root/out" 2>&1 &
  game=$!
  if ! wait_mapped "$game" "バージョン・著作権・環境情報"; then fail "about run $i: the version form was never mapped"; gone 1; continue; fi
  xdotool key "$key"
  gone 20 || fail "about run $i: $key pressed as the form was mapped did not close it"

  "$wyfr" -datapath="$root/data" "$root/console" > "$root/out" 2>&1 &
  game=$!
  if ! wait_mapped "$game" "コンソール"; then fail "console run $i: the console was never mapped"; gone 1; continue; fi
  kill -TERM "$game"
  gone 20 || fail "console run $i: still running after SIGTERM"
done

[ "$fails" = 0 ] && echo "modal forms: all $runs runs passed"
exit "$fails"
