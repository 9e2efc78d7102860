#!/usr/bin/env bash
# A display the environment names but no server serves (a DISPLAY left behind after its X session
# ended; a WAYLAND_DISPLAY naming a socket that does not exist, a socket nobody listens on, or a name
# where XDG_RUNTIME_DIR is not set, as su and sudo leave it; alone or beside a dead DISPLAY): the run says
# once which display it could not open, each of them, on standard error and in the log, and goes on
# headless as without a display, never on a video driver that shows nothing. Each case runs under a
# generous time limit:
# - a startup script that throws: the report, then the end with status 1;
# - a game with a window that ends itself when nobody can play it: status 0, with System.headless 1;
# - no game named and no chooser beside the executable: the report of the missing chooser on standard
#   error (the message box is not tried), status 1.
# Usage: unopened_display.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
wyfr=$1
clean_on_exit
quiet_game_runs
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# A display number nobody serves: neither its socket nor its lock file exists.
number=$((RANDOM % 20000 + 3000))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
  number=$((number + 1))
done
deadx=:$number
export DISPLAY=$deadx
unset WAYLAND_DISPLAY WAYLAND_SOCKET SDL_VIDEODRIVER

# reported TEXT: the lines that report the display TEXT names (a regular expression), on standard
# error and in the log, are expected once each
said=() logged=()
reported() {
  said+=("^wyfr: $1; running headless with SDL's dummy drivers\.\$")
  logged+=("^(info) $1: running headless with SDL's dummy drivers\.\$")
}
reported "Cannot open the display \"$DISPLAY\""

# run NAME STATUS [OPTION...]: a run of the game folder NAME (when it has one) with its own data folder,
# which ends within two minutes with that status and says once which displays it could not open.
run() {
  local name=$1 expected=$2 status
  shift 2
  local target=()
  [ -d "$root/$name" ] && target=("$root/$name")
  timeout -k 5 120 "${EXE:-$wyfr}" -datapath="$root/$name.data" -forcelog "$@" "${target[@]}" \
    > "$root/$name.out" 2> "$root/$name.err" < /dev/null
  status=$?
  [ "$status" = 124 ] && { fail "$name: still running after two minutes"; return; }
  [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected"
  local count line
  for line in "${said[@]}"; do
    count=$(grep -c -- "$line" "$root/$name.err")
    [ "$count" = 1 ] || fail "$name: $count times on standard error: $line: $(cat "$root/$name.err")"
  done
  console_lines "$root/$name.data" "$root/$name.lines"
  for line in "${logged[@]}"; do
    count=$(grep -c -- "$line" "$root/$name.lines")
    [ "$count" = 1 ] || fail "$name: $count times in the log: $line: $(cat "$root/$name.lines")"
  done
}

mkdir -p "$root/throws"
printf '%s\n' 'var x = null; x.y = 1;' > "$root/throws/startup.vex"
run throws 1
grep -q 'null' "$root/throws.err" || fail "throws: no report on standard error: $(cat "$root/throws.err")"

mkdir -p "$root/ends"
cat > "$root/ends/startup.vex" << 'EOF'
var w = new Window();
w.visible = true;
// nobody can play without a display: the game ends itself; with one it waits for the player
if (System.headless) {
  Debug.message("headless");
  System.terminate();
}
EOF
run ends 0
grep -qFx headless "$root/ends.lines" || fail "ends: not headless: $(cat "$root/ends.lines")"

mkdir -p "$root/bin"
cp "$wyfr" "$root/bin/wyfr"
EXE="$root/bin/wyfr" run nochooser 1
grep -qFx "wyfr: フォルダ選択に必要な wydevui.so が見つかりません" "$root/nochooser.err" ||
  fail "nochooser: the missing chooser not reported: $(cat "$root/nochooser.err")"

# The Wayland cases, each a line of the table: NAME, DISPLAY (dead, or - for unset), WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR (a folder of the test's, or - for unset). The folder holds a socket file nobody listens
# on, as a compositor that ended leaves it.
mkdir -m 700 "$root/runtime"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$root/runtime/wayland-gone"
while read -r name x wayland runtime; do
  [ "$x" = - ] && unset DISPLAY || export DISPLAY=$deadx
  [ "$runtime" = - ] && unset XDG_RUNTIME_DIR || export XDG_RUNTIME_DIR=$root/$runtime
  export WAYLAND_DISPLAY=${wayland/RUNTIME/$root/runtime}
  said=() logged=()
  [ "$x" = - ] || reported "Cannot open the display \"$DISPLAY\""
  reported "Cannot open the Wayland display \"$WAYLAND_DISPLAY\" (.*)"
  for game in throws ends; do
    mkdir -p "$root/$name.$game"
    cp "$root/$game/startup.vex" "$root/$name.$game/"
  done
  run "$name.throws" 1
  grep -q 'null' "$root/$name.throws.err" || fail "$name.throws: no report on standard error: $(cat "$root/$name.throws.err")"
  run "$name.ends" 0
  grep -qFx headless "$root/$name.ends.lines" || fail "$name.ends: not headless: $(cat "$root/$name.ends.lines")"
done << 'TABLE'
nosocket - wayland-none runtime
gone - wayland-gone runtime
noruntime - wayland-0 -
gonepath - RUNTIME/wayland-gone -
beside dead wayland-gone runtime
TABLE

[ "$fails" = 0 ] && echo "unopened display: passed"
exit "$fails"
