#!/usr/bin/env bash
# Programs started with standard streams closed (as some launchers and services start them): wyfr and
# vexrun find each closed one of descriptors 0 to 2 open on /dev/null, so that nothing they open later
# takes a stream's number. A game so started (headless) keeps its log whole although the commands it
# runs write to standard output and standard error, and ends as its script says with the console
# copying the log to standard error. A command a game runs inherits none of the engine's descriptors.
# Usage: closed_streams.sh WYFR VEXRUN
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1 vexrun=$2 pid=
clean_on_exit pid
quiet_game_runs
export SDL_VIDEODRIVER=dummy
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The descriptors vexrun finds, with each closing: it marks that it runs and then waits to be looked at.
mkdir "$root/vexrun"
printf '%s\n' '["up"].save("up.txt");' 'for (;;) {}' > "$root/vexrun/wait.vex"
while read -r name closed; do
  rm -f "$root/vexrun/up.txt"
  (
    cd "$root/vexrun" || exit
    case $name in
      in) exec "$vexrun" wait.vex <&- ;;
      out) exec "$vexrun" wait.vex >&- ;;
      err) exec "$vexrun" wait.vex 2>&- ;;
      all) exec "$vexrun" wait.vex <&- >&- 2>&- ;;
    esac
  ) &
  pid=$!
  for _ in $(seq 1 600); do
    [ -s "$root/vexrun/up.txt" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  if [ -s "$root/vexrun/up.txt" ]; then
    for fd in $closed; do
      target=$(readlink "/proc/$pid/fd/$fd")
      [ "$target" = /dev/null ] || fail "vexrun $name: descriptor $fd is ${target:-closed}, not /dev/null"
    done
  else
    fail "vexrun $name: the script did not run"
  fi
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  pid=
done << 'CASES'
in 0
out 1
err 2
all 0 1 2
CASES

# run NAME SCRIPT CLOSING: runs the game headless with a log, the streams of CLOSING (out, err, all)
# closed; sets $got to its status
run() {
  local name=$1 script=$2
  mkdir -p "$root/$name/game"
  printf '%s\n' "$script" > "$root/$name/game/startup.vex"
  local args=(-datapath="$root/$name/data" -forcelog=yes "$root/$name/game")
  case $3 in
    out) "$wyfr" "${args[@]}" >&- 2> "$root/$name/err" ;;
    err) "$wyfr" "${args[@]}" > "$root/$name/out" 2>&- ;;
    all) "$wyfr" "${args[@]}" <&- >&- 2>&- ;;
    none) "$wyfr" "${args[@]}" > "$root/$name/out" 2>&1 ;;
  esac
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
}

# Commands that write to both streams between two lines of the log: the log stays UTF-16 throughout.
logged='Debug.message("before");
System.system("printf odd; printf odd >&2");
Debug.message("after");'
for closing in out err all; do
  name=log_$closing
  run "$name" "$logged" "$closing"
  for line in before after; do
    grep -qFx "$line" "$root/$name/lines" || fail "$name: the log has no line \"$line\": $(head -c 600 "$root/$name/lines")"
  done
  grep -q odd "$root/$name/lines" && fail "$name: a command's output went into the log"
done

# The console copies each line to standard error (headless); the game then ends as its timer says.
copied='System.exitOnNoWindowStartup = 0;
Debug.console.visible = true;
Debug.message("copied");
var timer = new Timer(function() {
  timer.enabled = false;
  ["saved"].save(System.dataPath + "later.txt");
  System.terminate(3);
}, "");
timer.interval = 300;
timer.enabled = true;'
run console "$copied" all
[ "$got" = 3 ] || fail "console: status $got, not 3"
[ -s "$root/console/data/later.txt" ] || fail "console: the save after the first event was not made"

# A command's shell holds no descriptor but its standard streams and those the test itself was given
# (the log is open, with -forcelog).
run inherited 'System.system("ls -l /proc/$$/fd; true");' none
outside=$(for fd in /proc/$$/fd/*; do readlink "$fd"; done)
while read -r fd target; do
  [ "$fd" -le 2 ] || grep -qxF -- "$target" <<< "$outside" ||
    fail "inherited: the command's shell holds descriptor $fd ($target)"
done < <(sed -n 's/.* \([0-9]*\) -> \(.*\)$/\1 \2/p' "$root/inherited/out")
grep -q -- ' 0 -> ' "$root/inherited/out" || fail "inherited: the command did not run: $(cat "$root/inherited/out")"

[ "$fails" = 0 ] && echo "closed streams: all passed"
exit "$fails"
