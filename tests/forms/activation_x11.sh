#!/usr/bin/env bash
# Activation on a real X server, with a window manager (twm) and without one: the focus moved between
# the game's two windows and another program (xclock) with xdotool, and a focused window minimised (with
# twm) or unmapped (without) and brought back. System.onActivate and System.onDeactivate follow the
# focus between the game and the other program, not between the game's own windows; for each window
# and for the application, activation and deactivation alternate. Then minimising and muting (see below).
# Skipped (passes with a note) without Xvfb, xdotool, xwininfo, xclock, twm or sox.
# Usage: activation_x11.sh WYFR GAME.vex SLOW_ICONIFY_WM
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
skip_without Xvfb xdotool xwininfo xclock twm sox
wyfr=$1 script=$2 slowwm=$3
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

# Minimising and muting, under twm: one window playing a looping tone, its sound written by SDL's disk
# driver. With -wsmute=minimize -wsmutevol=50 the window minimised by twm stays visible and the sound
# drops to -10 dB (a gain of 0.3162), then comes back when it is mapped again; with -wsmute=yes and the
# mute volume 0 the sound is silent while xclock has the focus, and comes back with the focus. Then the
# first case once more under a window manager that marks the minimised window iconic only 0.7 s after
# unmapping it (as a busy one may): the window reads visible all along, and the sound drops once the mark
# has come.
# level: the loudest sample of the last tenth of a second written (16-bit stereo at 44.1 kHz)
level() {
  python3 -c 'import os, struct, sys
data = b""
if os.path.exists(sys.argv[1]):
    with open(sys.argv[1], "rb") as f:
        f.seek(max(0, os.path.getsize(sys.argv[1]) // 4 * 4 - 17640))
        data = f.read(17640)
print(max((abs(v) for v in struct.unpack("<%dh" % (len(data) // 2), data)), default=0))' "$root/disk.raw"
}
# sounds FROM TO: up to 20 s until the level is within FROM..TO (per mille of the full level $full).
sounds() {
  local now
  for _ in $(seq 1 200); do
    now=$(level)
    [ $((now * 1000)) -ge $(($1 * full)) ] && [ $((now * 1000)) -le $(($2 * full)) ] && return 0
    sleep 0.1
  done
  echo "level $now of $full"
  return 1
}
# mute_case MUTE: the game run with -wsmute=MUTE, minimised (minimize) or left for xclock (yes) and back.
mute_case() {
  local mute=$1 id
  rm -rf "$root/data" "$root/lines" "$root/disk.raw"
  options=(-wsmute=$mute)
  [ "$mute" = minimize ] && options+=(-wsmutevol=50)
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$root/disk.raw" "$wyfr" -datapath="$root/data" -forcelog \
    -wsfreq=44100 -wsbits=i16 "${options[@]}" "$root/solo" > "$root/out" 2>&1 &
  game=$!
  for _ in $(seq 1 600); do [ -n "$(viewable_window solo)" ] && [ -n "$(viewable_window clock)" ] && break; sleep 0.1; done
  id=$(viewable_window solo)
  seen "visible 1" 1 || fail "the window did not show"
  for _ in $(seq 1 200); do full=$(level); [ "$full" -gt 1000 ] && break; sleep 0.1; done
  [ "$full" -gt 1000 ] || fail "-wsmute=$mute: no sound ($full)"
  if [ "$mute" = minimize ]; then
    xdotool windowminimize "$id"
    sounds 280 350 || fail "-wsmute=minimize -wsmutevol=50: not -10 dB while minimised"
    xdotool windowmap "$id"
  else
    focus clock "app deactivate" 1
    sounds 0 0 || fail "-wsmute=yes: not silent while xclock has the focus"
    focus solo "app activate" 1
  fi
  sounds 950 1050 || fail "-wsmute=$mute: not full again"
  console_lines "$root/data" "$root/lines"
  grep -q "^visible 0$" "$root/lines" && fail "-wsmute=$mute: the window read invisible"
  kill "$game" 2> /dev/null
  wait "$game" 2> /dev/null
}
mkdir -p "$root/solo"
cp "$(dirname "$script")/minimize.vex" "$root/solo/startup.vex"
sox -n -r 44100 -c 2 -b 16 "$root/solo/tone.wav" synth 1 sine 440 vol 0.5 || fail "sox made no tone"
start_game_display "$root" 640x480x24
twm -f "$root/twmrc" > "$root/twm.log" 2>&1 &
wm=$!
xclock -geometry 100x100+400+300 -title clock &
clock=$!
mode=minimise
mute_case minimize
mute_case yes
kill $wm 2> /dev/null
wait $wm 2> /dev/null
mode="minimise, late mark"
"$slowwm" "$root/wm.ready" 700 > "$root/wm.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do [ -e "$root/wm.ready" ] || ! kill -0 $wm 2> /dev/null && break; sleep 0.1; done
if [ -e "$root/wm.ready" ]; then
  mute_case minimize
else
  fail "the window manager did not start: $(cat "$root/wm.log")"
fi
kill $clock $wm 2> /dev/null
wait $clock $wm 2> /dev/null
clock= wm=
[ "$fails" = 0 ] || cat "$root/lines" "$root/out"

[ "$fails" = 0 ] && echo "activation under X: passed"
exit "$fails"
