#!/usr/bin/env bash
# A display the environment names but no server serves (a DISPLAY left behind after its X session
# ended): the run says once which display it could not open, on standard error and in the log, and goes
# on headless as without a display. Each case runs under a generous time limit:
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
export DISPLAY=:$number
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
said="wyfr: Cannot open the display \"$DISPLAY\"; running headless with SDL's dummy drivers."
logged="(info) Cannot open the display \"$DISPLAY\": running headless with SDL's dummy drivers."

# run NAME STATUS [OPTION...]: a run of the game folder NAME (when it has one) with its own data folder,
# which ends within two minutes with that status and says once which display it could not open.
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
  local count
  count=$(grep -cFx -- "$said" "$root/$name.err")
  [ "$count" = 1 ] || fail "$name: the display named $count times on standard error: $(cat "$root/$name.err")"
  console_lines "$root/$name.data" "$root/$name.lines"
  count=$(grep -cFx -- "$logged" "$root/$name.lines")
  [ "$count" = 1 ] || fail "$name: the display named $count times in the log: $(cat "$root/$name.lines")"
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

[ "$fails" = 0 ] && echo "unopened display: passed"
exit "$fails"
