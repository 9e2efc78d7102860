#!/usr/bin/env bash
# SIGTERM and SIGINT end a run of wyfr within seconds however busy it is, with the signal's status: a
# storm of 3000 timers firing every millisecond (headless), a script saving a large array again and
# again (headless; the save cut off, by SIGHUP and SIGQUIT as well, leaves no temporary file), a game
# whose launcher left them blocked in the signal mask (idle, in an endless loop or waiting for a
# command; a launcher that left SIGCHLD ignored does not lose the commands' statuses either), and on a
# real X server (Xvfb, no window manager) a script error's message box (shown after the controller)
# and the version form, both waiting for a click that never comes. A signal ignored at the start stays
# ignored. The X server cases are skipped (with a note) without Xvfb or xwininfo.
# Usage: signal_games.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1
clean_on_exit
quiet_game_runs
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# start NAME SCRIPT [OPTION...]: runs the game in the background ($game) with a console log; SIGINT and
# SIGQUIT, which a job started with & from a script ignores, as a terminal's program gets them, the
# signal $IGNORED (when set) ignored, and started by the launcher in the signal state $LAUNCHED (when
# set: signal_launcher.py)
start() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$root/$name/game"
  printf '%s\n' "$script" > "$root/$name/game/startup.vex"
  env --default-signal=INT,QUIT ${IGNORED:+--ignore-signal=$IGNORED} \
    ${LAUNCHED:+python3 "$(dirname "$0")/../support/signal_launcher.py" "$LAUNCHED"} \
    "$wyfr" -datapath="$root/$name/data" -forcelog=yes "$@" "$root/$name/game" > "$root/$name/out" 2>&1 &
  game=$!
}

# ends NAME SIGNAL: sends the signal and expects the game gone within 10 s (a loaded machine is slow to
# start the shutdown), ended as the signal ends any program whenever it comes
ends() {
  kill -"$2" "$game"
  for _ in $(seq 1 100); do
    kill -0 "$game" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$game" 2> /dev/null; then
    fail "$1: still running 10 s after SIG$2"
    kill -9 "$game"
    wait "$game" 2> /dev/null
  else
    wait "$game" 2> /dev/null
    local status=$?
    [ "$status" = $((128 + $(kill -l "$2"))) ] || fail "$1: status $status after SIG$2"
  fi
  game=
}

storm='System.exitOnNoWindowStartup = 0;
var ts = [];
for (var i = 0; i < 3000; i++) {
  var x = new Timer(function() {}, "");
  x.interval = 1; x.capacity = 0; x.enabled = true; ts.add(x);
}
Debug.message("storm");'
for signal in TERM INT; do
  SDL_VIDEODRIVER=dummy start "storm_$signal" "$storm"
  if wait_logged "$root/storm_$signal/data" storm "$game"; then
    sleep 1
    ends "storm_$signal" "$signal"
  else
    fail "storm_$signal: the timers did not start"; cat "$root/storm_$signal/out"
  fi
done

# A script that saves a large array into the data folder over and over when a termination signal
# comes (sent once the next save's temporary file is there): the run ends in the middle of a save,
# which leaves the last complete file and nothing beside it.
saver='System.exitOnNoWindowStartup = 0;
var a = [];
for (var i = 0; i < 200000; i++) a.add("saved string " + i);
a.saveStruct(System.dataPath + "big.txt");
Debug.message("saved");
for (;;) a.saveStruct(System.dataPath + "big.txt");'
for signal in TERM INT HUP QUIT; do
  name=save_cut_$signal data=$root/save_cut_$signal/data
  SDL_VIDEODRIVER=dummy start "$name" "$saver"
  if wait_logged "$data" saved "$game"; then
    size=$(stat -c %s "$data/big.txt")
    for _ in $(seq 1 600); do
      compgen -G "$data/.wyfr-save-*" > /dev/null && break
      sleep 0.05
    done
    ends "$name" "$signal"
    left=$(cd "$data" && ls -A | grep '^\.wyfr-save-')
    [ -z "$left" ] || fail "$name: the cut save left $left"
    [ "$(stat -c %s "$data/big.txt")" = "$size" ] || fail "$name: big.txt is not the last whole save"
  else
    fail "$name: the first save did not end"; cat "$root/$name/out"
  fi
done

# A signal ignored when the run started (SIGINT and SIGQUIT for a job started with & from a script,
# SIGHUP under nohup) stays ignored: the game goes on until SIGTERM.
for ignored in INT QUIT HUP; do
  name=ignored_$ignored
  IGNORED=$ignored SDL_VIDEODRIVER=dummy start "$name" 'System.exitOnNoWindowStartup = 0;
Debug.message("up");'
  if wait_logged "$root/$name/data" up "$game"; then
    kill -"$ignored" "$game"
    sleep 0.5
    if kill -0 "$game" 2> /dev/null; then
      ends "$name" TERM
    else
      wait "$game" 2> /dev/null
      fail "$name: ended by SIG$ignored (status $?)"
    fi
  else
    fail "$name: the game did not start"; cat "$root/$name/out"
  fi
  game=
done

# A launcher that leaves SIGCHLD ignored: the commands' statuses come back all the same.
name=ignored_chld
LAUNCHED=ignored_chld SDL_VIDEODRIVER=dummy start "$name" 'var s = [System.system("exit 7"), System.system("sleep 0.2"),
  System.system("kill -9 $$")];
Debug.message("statuses " + s.join(" "));'
wait "$game" 2> /dev/null
status=$?
console_lines "$root/$name/data" "$root/$name/lines"
grep -qFx "statuses 7 0 137" "$root/$name/lines" ||
  fail "$name: status $status, the commands' statuses: $(grep statuses "$root/$name/lines")"
game=

# A launcher that leaves the termination signals blocked: they end the run all the same, an idle game,
# one in an endless loop and one waiting for a command.
blocked_cases=(
  "idle TERM System.exitOnNoWindowStartup = 0;"
  "idle INT System.exitOnNoWindowStartup = 0;"
  "idle HUP System.exitOnNoWindowStartup = 0;"
  "idle QUIT System.exitOnNoWindowStartup = 0;"
  "loop TERM for (;;) {}"
  "command TERM System.system(\"sleep 30\");"
)
for blocked in "${blocked_cases[@]}"; do
  read -r kind signal script <<< "$blocked"
  name=blocked_${kind}_$signal
  LAUNCHED=blocked SDL_VIDEODRIVER=dummy start "$name" "Debug.message(\"up\");
$script"
  if wait_logged "$root/$name/data" up "$game"; then
    [ "$kind" = command ] && sleep 0.5 # the command started
    ends "$name" "$signal"
  else
    fail "$name: the game did not start"; cat "$root/$name/out"
  fi
done

# A command that sends the game a signal and ends at once, the script then ending the run with status 0:
# the run still ends as the signal ends it, though the script may come to the end before the thread that
# watches for signals has looked. That is a race, lost now and then: 15 runs for each signal, on one
# processor (where taskset is there), where it was lost about one run in ten.
cpu=$(taskset -pc $$ 2> /dev/null | sed 's/.*: *//; s/[-,].*//')
name=signal_from_command
mkdir -p "$root/$name/game"
for signal in INT TERM; do
  printf 'System.system("kill -%s $PPID");\nSystem.terminate(0);\n' "$signal" > "$root/$name/game/startup.vex"
  for run in $(seq 1 15); do
    SDL_VIDEODRIVER=dummy env --default-signal=INT,QUIT ${cpu:+taskset -c "$cpu"} "$wyfr" -datapath="$root/$name/data" \
      "$root/$name/game" > "$root/$name/out" 2>&1
    status=$?
    if [ "$status" != $((128 + $(kill -l "$signal"))) ]; then
      fail "$name: status $status after SIG$signal (run $run)"; cat "$root/$name/out"
      break
    fi
  done
done

if ! command -v Xvfb > /dev/null || ! command -v xwininfo > /dev/null; then
  echo "SKIPPED: the X server cases (Xvfb or xwininfo is missing)"
elif ! start_xvfb "$root"; then
  echo "SKIPPED: the X server cases (Xvfb did not start)"
else
  export SDL_VIDEODRIVER=x11
  start error_box 'throw new Exception("boxed");'
  # the message box (captioned with the application's title) comes after the controller is shown
  if wait_mapped "$game" wyfr; then
    viewable "Wayfarer Control" || fail "error_box: the controller was not shown before the message box"
    ends error_box TERM
  else
    fail "error_box: no message box"; cat "$root/error_box/out"
  fi
  start about_form 'Debug.message("never");' -about
  # its own window: the message box's may not have left the server yet
  if wait_mapped "$game" "バージョン・著作権・環境情報"; then
    ends about_form INT
  else
    fail "about_form: no version form"; cat "$root/about_form/out"
  fi
fi

[ "$fails" = 0 ] && echo "signal games: all passed"
exit "$fails"
