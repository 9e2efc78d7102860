#!/usr/bin/env bash
# A termination signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) that comes while vexrun saves a large array
# over and over (sent once the next save's temporary file is there) ends the run as that signal ends
# any program, and the save it cut off leaves the last whole file and nothing beside it, also where the
# launcher left them blocked in the signal mask. A run started with one of them ignored (SIGHUP as nohup
# starts it, SIGINT and SIGQUIT as a script's job started with & gets them) goes on saving after it.
# Usage: vexrun_signals.sh VEXRUN
set -u
vexrun=$1 root=$(mktemp -d) pid= launcher=$(dirname "$0")/../support/signal_launcher.py
trap '[ -n "$pid" ] && kill -9 "$pid" 2> /dev/null; rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
ulimit -c 0 # SIGQUIT would dump a core

cat > "$root/saver.vex" << 'EOF2'
var a = [];
for (var i = 0; i < 100000; i++) a.add("saved string " + i);
for (;;) a.saveStruct("big.txt");
EOF2

# start NAME [IGNORED]: runs the saver in the folder NAME ($pid), the signal IGNORED ignored (and SIGINT
# and SIGQUIT not, which a job started with & from a script ignores), started by the launcher in the
# signal state $LAUNCHED when that is set (signal_launcher.py)
start() {
  mkdir "$root/$1"
  (
    cd "$root/$1" || exit
    trap - INT QUIT
    [ -z "${2:-}" ] || trap '' "$2"
    exec ${LAUNCHED:+python3 "$launcher" "$LAUNCHED"} "$vexrun" "$root/saver.vex"
  ) > "$root/$1.out" 2>&1 &
  pid=$!
}

# saving NAME: waits (60 s at the most) until the first save is whole and the next one under way
saving() {
  for _ in $(seq 1 1200); do
    [ -e "$root/$1/big.txt" ] && compgen -G "$root/$1/.wyfr-save-*" > /dev/null && return 0
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  fail "$1: the saves did not start"; cat "$root/$1.out"
  return 1
}

# cut NAME SIGNAL: sends the signal and expects the run ended by it, with the last whole save alone
cut() {
  local size
  size=$(stat -c %s "$root/$1/big.txt")
  kill -"$2" "$pid"
  if ! timeout 30 tail --pid="$pid" -f /dev/null; then
    fail "$1: still running 30 s after SIG$2"
    kill -9 "$pid"
  fi
  wait "$pid" 2> /dev/null
  local status=$?
  pid=
  [ "$status" = $((128 + $(kill -l "$2"))) ] || fail "$1: status $status after SIG$2"
  local left
  left=$(cd "$root/$1" && ls -A | grep -v '^big\.txt$')
  [ -z "$left" ] || fail "$1: the cut save left $left"
  [ "$(stat -c %s "$root/$1/big.txt")" = "$size" ] || fail "$1: big.txt is not the last whole save"
}

for signal in TERM INT HUP QUIT; do
  start "$signal"
  saving "$signal" && cut "$signal" "$signal"
done

# the same from a launcher that left them blocked in the signal mask
for signal in TERM INT HUP QUIT; do
  LAUNCHED=blocked start "blocked_$signal"
  saving "blocked_$signal" && cut "blocked_$signal" "$signal"
done

# a signal ignored at the start (SIGHUP under nohup, SIGINT and SIGQUIT for a job started with & from a
# script) stays ignored
for ignored in HUP INT QUIT; do
  name=ignored_$ignored
  start "$name" "$ignored"
  saving "$name" || continue
  kill -"$ignored" "$pid"
  # two more saves replace the file after the signal
  for _ in 1 2; do
    inode=$(stat -c %i "$root/$name/big.txt")
    for _ in $(seq 1 1200); do
      [ "$(stat -c %i "$root/$name/big.txt")" != "$inode" ] && break
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.05
    done
  done
  if kill -0 "$pid" 2> /dev/null; then
    cut "$name" TERM
  else
    wait "$pid" 2> /dev/null
    fail "$name: ended by SIG$ignored (status $?)"
    pid=
  fi
done

# vexrun -c writes its image through IMAGE.part<pid>: a SIGTERM sent the moment that file shows ends
# the run as the signal does and leaves nothing beside the script but, when the writing ended first,
# the image (three runs: the signal is served while the file is being written in most)
mkdir "$root/image"
python3 - "$vexrun" "$root/image" 2> "$root/image.out" << 'EOF2' || fail "image: $(cat "$root/image.out")"
import os, signal, subprocess, sys
vexrun, folder = sys.argv[1:]
script, image = os.path.join(folder, "big.vex"), os.path.join(folder, "big.img")
with open(script, "w") as f:
    f.write('var s = "' + "x" * (1 << 20) + '";\n')
for attempt in range(3):
    run = subprocess.Popen([vexrun, "-c", image, script])
    part = image + ".part%d" % run.pid
    while run.poll() is None and not os.path.exists(part):
        pass
    if run.poll() is None:
        os.kill(run.pid, signal.SIGTERM)
    status = run.wait()
    left = sorted(set(os.listdir(folder)) - {"big.vex", "big.img"})
    # a signal that comes as the run ends may find it gone
    if status not in (-signal.SIGTERM, 0) or status == 0 and not os.path.exists(image) or left:
        sys.exit("status %d after SIGTERM, left %s" % (status, left))
    if os.path.exists(image):
        os.remove(image)
EOF2

[ "$fails" = 0 ] && echo "vexrun signals: all passed"
exit "$fails"
