#!/usr/bin/env bash
# A command that a game waits for in System.system does not outlive the game. The game runs headless
# with its output piped through cat; once the command's shell and the sleep it waits for exist, a
# signal goes to the game's process alone (SIGTERM, SIGINT, SIGQUIT) or to the game's process group, as
# a terminal's Ctrl+C sends it. The pipe must then reach its end long before the sleep would, and the
# shell and the sleep must be gone; a command that ignores the signals is killed when the run is cut
# short.
# Usage: command_games.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
wyfr=$1
clean_on_exit reader shell sleeper
quiet_game_runs
export SDL_VIDEODRIVER=dummy
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# alive PID: the process exists and has not ended (a zombie left to a parent that does not reap has)
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2> /dev/null) || return 1
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

# child PID NAME: up to 60 s for a child of PID named NAME; its pid on standard output
child() {
  local pid
  for _ in $(seq 1 600); do
    pid=$(pgrep -P "$1" -x "$2" | head -1)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    alive "$1" || return 1
    sleep 0.1
  done
  return 1
}

# case_run NAME SIGNAL TARGET COMMAND: the game waits for COMMAND (which ends in "sleep 30; true", so that
# the shell stays and waits for the sleep); SIGNAL goes to the game's process or to its group (TARGET)
case_run() {
  local name=$1 signal=$2 target=$3 command=$4
  mkdir -p "$root/$name/game"
  printf 'System.exitOnNoWindowStartup = 0;\nSystem.system("%s");\n' "$command" > "$root/$name/game/startup.vex"
  # a session of its own: the game leads its process group, as a program started from a terminal does
  # (with SIGINT and SIGQUIT, which a job started with & from a script ignores)
  setsid env --default-signal=INT,QUIT sh -c 'echo $$ > "$1"; exec "$2" -datapath="$3" "$4"' sh "$root/$name/pid" "$wyfr" \
    "$root/$name/data" "$root/$name/game" 2>&1 | cat > "$root/$name/out" &
  reader=$!
  for _ in $(seq 1 100); do
    [ -s "$root/$name/pid" ] && break
    sleep 0.1
  done
  game=$(cat "$root/$name/pid" 2> /dev/null) shell= sleeper=
  if [ -z "$game" ] || ! shell=$(child "$game" sh) || ! sleeper=$(child "$shell" sleep); then
    fail "$name: the command did not start"
    end_case
    cat "$root/$name/out"
    return
  fi
  if [ "$target" = group ]; then
    kill -"$signal" -- -"$game"
  else
    kill -"$signal" "$game"
  fi
  # the sleep would hold the pipe for 30 s
  if ! timeout 10 tail --pid="$reader" -f /dev/null; then
    fail "$name: the pipe from the run is still open 10 s after SIG$signal"
  fi
  alive "$game" && fail "$name: the game still runs"
  alive "$shell" && fail "$name: the command's shell still runs"
  alive "$sleeper" && fail "$name: the command's sleep still runs"
  end_case
}

# end_case: kills what of the case still runs
end_case() {
  local pid
  for pid in $reader ${game:-} ${shell:-} ${sleeper:-}; do
    alive "$pid" && kill -9 "$pid"
  done
  wait "$reader" 2> /dev/null
  reader= shell= sleeper= game=
}

case_run term_process TERM process 'sleep 30; true'
case_run int_process INT process 'sleep 30; true'
case_run ctrl_c INT group 'sleep 30; true'
case_run ignoring TERM process "trap '' INT TERM; sleep 30; true"
# sh starts a background job with SIGINT and SIGQUIT ignored: the job ends with the run all the same
case_run background_int INT process 'sleep 30 & wait'
case_run background_quit QUIT process 'sleep 30 & wait'
case_run background_ctrl_c INT group 'sleep 30 & wait'

[ "$fails" = 0 ] && echo "command games: all passed"
exit "$fails"
