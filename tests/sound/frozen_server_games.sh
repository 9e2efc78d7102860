#!/usr/bin/env bash
# A game playing a looping sound through a PulseAudio server (started here, with a null sink) that stops
# answering: stopped with SIGSTOP while the game plays, or before it starts. The game's main thread goes
# on (the sound stopped and played again, or the sound device let go of in between), System.terminate
# ends the run with its status and SIGTERM with 143, each within 20 s; a game started against a stopped
# server takes the dummy output with one warning and goes on. Beside them: the server continued with
# SIGCONT, and the server killed. Skipped (passes with a note) only when the server cannot start at all.
# Usage: frozen_server_games.sh WYFR
set -u
wyfr=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
root=$(mktemp -d)
servers=()
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null
  for s in "${servers[@]}"; do
    kill -CONT "$s" 2> /dev/null
    kill -KILL "$s" 2> /dev/null
  done
  rm -rf "$root"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
command -v pulseaudio > /dev/null || { echo "SKIPPED: pulseaudio is not installed"; exit 0; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=pulseaudio
# SDL's watcher of the server's devices leaves a request of the client library unfreed when it stops
# (a request the continued server's news had made), however the run ends.
printf 'leak:libpulse.so\n' > "$root/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/lsan.supp"

game=$root/game
mkdir -p "$game"
sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 -c 2 -b 16 "$game/fc.wav" || exit 1
# In the data folder, "go": the sound is stopped and played again ("free": with the sound device let go
# of in between); "end": System.terminate(7).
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
Debug.message("playing");
global.again = false;
global.t = new Timer(function() {
    System.doCompact(); // forgets the answers of earlier looks for the files
    var free = Storages.isExistentStorage(System.dataPath + "free");
    if (!global.again && (free || Storages.isExistentStorage(System.dataPath + "go"))) {
        global.again = true;
        p.buf.stop();
        if (free)
            WaveSoundBuffer.freeDirectSound();
        p.buf.play();
        Debug.message("played again " + p.buf.status);
    }
    if (global.again && Storages.isExistentStorage(System.dataPath + "end"))
        System.terminate(7);
}, "");
t.interval = 100;
t.enabled = true;
EOF

# start_server DIR: a server with a null sink on DIR/native, its pid in $server; false when it cannot start.
start_server() {
  mkdir -p "$1/home" "$1/run"
  chmod 700 "$1/run"
  export HOME=$1/home XDG_RUNTIME_DIR=$1/run PULSE_SERVER=unix:$1/native
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L module-null-sink -L "module-native-protocol-unix socket=$1/native auth-anonymous=1" \
    > "$1/server.log" 2>&1 &
  server=$!
  disown "$server" # its end, killed, is no news
  servers+=("$server")
  for _ in $(seq 1 100); do
    pactl info > /dev/null 2>&1 && return 0
    kill -0 "$server" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# ended PID: the game ended within 20 s (its status in $status); else it is killed.
ended() {
  local until=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$until" ]; do
    kill -0 "$1" 2> /dev/null || { wait "$1"; status=$?; return 0; }
    sleep 0.1
  done
  kill -KILL "$1" 2> /dev/null
  wait "$1"
  return 1
}

# logged DATA LINE PID: the game logged LINE within 20 s.
logged() {
  local until=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$until" ]; do
    console_lines "$1" "$1.lines"
    grep -qFx -- "$2" "$1.lines" && return 0
    kill -0 "$3" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

warning="Warning: no audio device could be opened; sound output is discarded."
# name|what is done to the server before the game starts|after it plays|the game's file|after the sound
# played again|how it ends|status
cases=(
  "stopped, terminate|-|STOP|go|-|end|7"
  "stopped, SIGTERM|-|STOP|go|-|TERM|143"
  "stopped, device let go of|-|STOP|free|-|end|7"
  "stopped, continued|-|STOP|go|CONT|end|7"
  "killed|-|KILL|go|-|end|7"
  "stopped before the start|STOP|-|go|-|end|7"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name before during act after how expected <<< "$entry"
  dir=$root/${name//[ ,]/-}
  earlier=$fails
  mkdir -p "$dir"
  if ! start_server "$dir"; then
    echo "SKIPPED: the sound server cannot start here"; cat "$dir/server.log"; exit 0
  fi
  cp -r "$game" "$dir/game"
  data=$dir/data
  [ "$before" != - ] && kill -"$before" "$server"
  "$wyfr" -datapath="$data" -forcelog=yes "$dir/game" > "$dir/out" 2> "$dir/err" &
  pid=$!
  status=""
  if ! logged "$data" "playing" "$pid"; then
    fail "$name: the game did not play within 20 s"
  else
    [ "$during" != - ] && kill -"$during" "$server" && sleep 1
    touch "$data/$act"
    if ! logged "$data" "played again play" "$pid"; then
      fail "$name: the sound was not played again within 20 s"
    fi
    [ "$after" != - ] && kill -"$after" "$server"
    if [ "$how" = end ]; then touch "$data/end"; else kill -"$how" "$pid"; fi
  fi
  ended "$pid"
  gone=$?
  pid=""
  if [ "$gone" != 0 ]; then
    fail "$name: the run did not end within 20 s"
  elif [ "$status" != "$expected" ]; then
    fail "$name: exit status $status, expected $expected"
  fi
  console_lines "$data" "$data.lines"
  warnings=$(grep -cFx -- "$warning" "$data.lines")
  if [ "$before" != - ] && [ "$warnings" != 1 ]; then
    fail "$name: $warnings warnings that sound output is discarded, expected 1"
  fi
  if grep -q 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$dir/err"; then
    fail "$name: sanitizer report"
  fi
  [ "$fails" != "$earlier" ] && cat "$data.lines" "$dir/err"
  kill -CONT "$server" 2> /dev/null
  kill -KILL "$server" 2> /dev/null
  servers=()
done

[ "$fails" = 0 ] && echo "frozen server games: all passed"
exit "$fails"
