#!/usr/bin/env bash
# A message box shown on a real X server (Xvfb, no window manager) goes with its run: a script error's box
# ended by SIGTERM and System.inform's box ended by SIGINT leave no process of the run (the box's own
# process included), no window of it mapped, and the pipe the run writes into reaches its end; SIGQUIT
# to the run's process group (Ctrl+\ in a terminal) leaves no core file. Skipped
# (passes with a note) without Xvfb or xwininfo.
# Usage: box_process_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb xwininfo
wyfr=$1 reader= boxes=
clean_on_exit reader boxes
start_game_display "$root"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# mapped_windows: the top-level windows viewable on the server
mapped_windows() {
  xwininfo -root -children 2> /dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do
    xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && echo "$id"
  done
}

# running PID...: one of the processes still runs
running() {
  for pid in "$@"; do kill -0 "$pid" 2> /dev/null && return 0; done
  return 1
}

# boxed NAME SCRIPT CAPTION SIGNAL: runs the game with its output piped into a reader, waits for the box
# of that caption, sends the signal to the game and expects the run, the box and the pipe gone (within
# 10 s: a loaded machine is slow, a box that outlives its run stays for good)
boxed() {
  local name=$1 script=$2 caption=$3 signal=$4
  mkdir -p "$root/$name/game"
  printf '%s\n' "$script" > "$root/$name/game/startup.vex"
  mkfifo "$root/$name/pipe"
  cat "$root/$name/pipe" > "$root/$name/out" &
  reader=$!
  # SIGINT and SIGQUIT as a terminal's program gets them (a job started with & from a script ignores them)
  env --default-signal=INT,QUIT "$wyfr" -datapath="$root/$name/data" "$root/$name/game" > "$root/$name/pipe" 2>&1 &
  game=$!
  if ! wait_mapped "$game" "$caption"; then
    fail "$name: no message box"; kill -9 "$game" "$reader" 2> /dev/null; cat "$root/$name/out"; return
  fi
  boxes=$(pgrep -P "$game")
  kill -"$signal" "$game"
  for _ in $(seq 1 100); do
    running "$game" "$reader" $boxes || [ -n "$(mapped_windows)" ] || break
    sleep 0.1
  done
  running "$game" || wait "$game" 2> /dev/null
  running "$game" && fail "$name: the run still runs 10 s after SIG$signal"
  for pid in $boxes; do
    running "$pid" && fail "$name: the box's process $pid outlived its run ($(ps -o args= -p "$pid"))"
  done
  running "$reader" && fail "$name: the pipe from the run did not reach its end"
  [ -z "$(mapped_windows)" ] || fail "$name: windows still mapped after the run: $(mapped_windows | tr '\n' ' ')"
  for pid in $game $reader $boxes; do kill -9 "$pid" 2> /dev/null; done
  wait "$game" "$reader" 2> /dev/null
  game= reader= boxes=
}

boxed error_box 'var x = nosuchthing.member;' wyfr TERM
boxed inform_box 'System.inform("informed");' Information INT

# Ctrl+\ in a terminal sends SIGQUIT to the whole foreground group: the box's process ends with the run
# and, a copy of the run, dumps no core (nor does the run, which served the signal). The game leads a
# session of its own, as a program started from a terminal does; cores are allowed, the sanitizer's
# own switch included.
mkdir -p "$root/quit/game"
printf '%s\n' 'var x = nosuchthing.member;' > "$root/quit/game/startup.vex"
(
  cd "$root/quit" || exit
  ulimit -c unlimited
  ASAN_OPTIONS=${ASAN_OPTIONS:-}:disable_coredump=0 exec setsid env --default-signal=INT,QUIT "$wyfr" -datapath=data game
) > "$root/quit/out" 2>&1 &
game=$!
if wait_mapped "$game" wyfr; then
  boxes=$(pgrep -P "$game")
  for pid in $boxes; do
    limit=$(sed -n 's/^Max core file size *\([^ ]*\) .*/\1/p' "/proc/$pid/limits")
    [ "$limit" = 0 ] || fail "quit: the box's process $pid may dump a core of size $limit"
  done
  kill -QUIT -- -"$game"
  for _ in $(seq 1 100); do
    running "$game" $boxes || break
    sleep 0.1
  done
  if running "$game"; then
    fail "quit: the run still runs 10 s after SIGQUIT"
  else
    wait "$game" 2> /dev/null
    status=$?
    [ "$status" = 131 ] || fail "quit: status $status after SIGQUIT"
  fi
  cores=$(cd "$root/quit" && ls -d core* 2> /dev/null)
  [ -z "$cores" ] || fail "quit: core files left: $cores"
else
  fail "quit: no message box"; cat "$root/quit/out"
fi

[ "$fails" = 0 ] && echo "box processes: all passed"
exit "$fails"
