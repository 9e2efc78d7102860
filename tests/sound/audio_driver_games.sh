#!/usr/bin/env bash
# Sound where the audio driver cannot start: a game that plays a looping sound runs on SDL's dummy
# driver, with one warning in the log, and ends by itself with status 0. The cases: a driver SDL
# does not have, and a sound server that cannot be reached.
# Usage: audio_driver_games.sh WYFR
set -u
wyfr=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
export SDL_VIDEODRIVER=dummy
. "$here/../support/console_log.sh"

game=$root/game
mkdir -p "$game" "$root/run"
sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 -c 2 -b 16 "$game/fc.wav" || exit 1
cat > "$game/startup.vex" << 'EOF'
System.exitOnNoWindowStartup = false;
class Player {
    var buf;
    function Player() { buf = new WaveSoundBuffer(this); }
    function action(ev) {}
}
var p = new Player();
p.buf.open("fc.wav");
p.buf.looping = true;
p.buf.play();
global.ticks = 0;
global.t = new Timer(function() {
    if (++global.ticks == 20) {
        Debug.message("still " + p.buf.status);
        System.terminate(0);
    }
}, "");
t.interval = 100;
t.enabled = true;
EOF

warning="Warning: no audio device could be opened; sound output is discarded."
# name|environment (the sound server's socket and runtime folder lead nowhere)
cases=(
  "unknown driver|SDL_AUDIODRIVER=nosuch"
  "no sound server|SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$root/run/native XDG_RUNTIME_DIR=$root/run"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  data=$root/data-${name// /-}
  mkdir -p "$data"
  # shellcheck disable=SC2086
  env ${entry#*|} timeout 120 "$wyfr" -datapath="$data" -forcelog=yes "$game" > "$data.out" 2> "$data.err"
  got=$?
  console_lines "$data" "$data.lines"
  problem=""
  if [ "$got" != 0 ]; then
    problem="exit status $got"
  elif ! grep -qFx "still play" "$data.lines"; then
    problem="the sound did not go on playing"
  elif [ "$(grep -cFx -- "$warning" "$data.lines")" != 1 ]; then
    problem="not one warning"
  elif grep -q 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$data.err"; then
    problem="sanitizer report"
  fi
  if [ -n "$problem" ]; then
    echo "$name: $problem"; cat "$data.lines" "$data.err"
    fails=$((fails + 1))
  fi
done

[ "$fails" = 0 ] && echo "audio driver games: all passed"
exit "$fails"
