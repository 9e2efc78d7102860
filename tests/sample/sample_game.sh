#!/usr/bin/env bash
# The bundled sample game, told by its "sample:" log lines.
# - "headless": two runs on one data folder without a display. The first plays itself since nobody
#   could play it, draws its pictures into the data folder and saves its state; the second, started with
#   -autoplay, loads the pictures and the state, greets the player back and takes the other way. Each
#   tells on standard output where its log is and the titles of the scenes it played, up to the end.
# - "display": one run on Xvfb (skipped without Xvfb or xdotool), which waits for the player; the player
#   goes on with clicks, chooses with the mouse and the arrow keys, and closes the window with Escape;
#   nothing goes to standard output.
# Usage: sample_game.sh WYFR SAMPLE_FOLDER headless|display
set -u
here=$(dirname "$0")
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
wyfr=$1 sample=$2 mode=$3
clean_on_exit
fails=0

fail() { echo "$1"; fails=$((fails + 1)); }

# check_exit NAME STATUS: the status is 0 and the run's standard error holds no sanitizer report.
check_exit() {
  [ "$2" = 0 ] || { fail "$1: exit status $2"; cat "$root/$1.err"; }
  if grep -q 'ERROR: \(Address\|Leak\|Thread\)Sanitizer\|runtime error:' "$root/$1.err"; then
    fail "$1: sanitizer report"; cat "$root/$1.err"
  fi
}

# start NAME [OPTION...]: a run in the background on the data folder of the test's runs (pid in $game).
start() {
  local name=$1
  shift
  rm -f "$root/data/wyfr.console.log"
  timeout 120 "$wyfr" -datapath="$root/data" -forcelog=yes "$@" "$sample" > "$root/$name.out" 2> "$root/$name.err" &
  game=$!
}

# finish NAME: waits for the run's end, checks it and writes its story to $root/NAME.story.
finish() {
  wait "$game"
  local got=$?
  game=
  check_exit "$1" "$got"
  console_lines "$root/data" "$root/$1.lines"
  grep '^sample: ' "$root/$1.lines" > "$root/$1.story"
}

# holds FILE FAULT LINE...: the file holds exactly these lines, in this order; else the fault.
holds() {
  local file=$1 fault=$2
  shift 2
  printf '%s\n' "$@" | diff -u - "$file" || fail "$fault"
}

# story NAME LINE...: the run's "sample:" lines are exactly these, in this order.
story() {
  local name=$1
  shift
  holds "$root/$name.story" "$name: another story" "$@"
}

# said NAME LINE...: the run's standard output is exactly these lines.
said() {
  local name=$1
  shift
  holds "$root/$name.out" "$name: another output" "$@"
}

# logged LINE: true when the running game has logged the line.
logged() {
  console_lines "$root/data" "$root/now"
  grep -qFx -- "$1" "$root/now"
}

# until_logged LINE [COMMAND...]: runs the command (if any) every 0.4 s until the line is logged; false
# after a minute or when the game ends first.
until_logged() {
  local line=$1
  shift
  for _ in $(seq 1 150); do
    logged "$line" && return 0
    kill -0 "$game" 2> /dev/null || return 1
    [ $# -gt 0 ] && "$@"
    sleep 0.4
  done
  return 1
}

export SDL_AUDIODRIVER=dummy
if [ "$mode" = headless ]; then
  export SDL_VIDEODRIVER=dummy
  start first
  finish first
  story first "sample: autoplay" "sample: first visit (no saved state)" \
    "sample: drew 7 pictures into the data folder" "sample: scene *start" "sample: background sky (none)" \
    "sample: music music.ogg" "sample: scene *hello" "sample: scene *menu" "sample: choice of *sea and *forest" \
    "sample: chose 1, *sea" "sample: scene *sea" "sample: background sea (universal)" "sample: scene *ending" \
    "sample: background night (universal)" "sample: saved visit 1 (place: sea)" "sample: the end"
  said first "wyfr sample: the log is $root/data/wyfr.console.log" \
    "wyfr sample, visit 1: はじまり → はじめまして → どこへ → 海 → おわり → the end"
  start second -autoplay
  finish second
  story second "sample: autoplay" "sample: loaded the state saved by visit 1 (place: sea)" \
    "sample: pictures loaded from the data folder" "sample: scene *start" "sample: background sky (none)" \
    "sample: music music.ogg" "sample: scene *welcome" "sample: scene *menu" "sample: choice of *sea and *forest" \
    "sample: chose 2, *forest" "sample: scene *forest" "sample: background forest (crossfade)" \
    "sample: scene *ending" "sample: background night (universal)" "sample: saved visit 2 (place: forest)" \
    "sample: the end"
  said second "wyfr sample: the log is $root/data/wyfr.console.log" \
    "wyfr sample, visit 2: はじまり → おかえり → どこへ → 森 → おわり → the end"
elif ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
  echo "SKIPPED: the run with a display (no Xvfb or xdotool)"
elif ! start_xvfb "$root" 1024x768x24; then
  echo "SKIPPED: the run with a display (Xvfb did not start)"
else
  export SDL_VIDEODRIVER=x11
  # X libraries that SDL loads and unloads keep small blocks whose stacks cannot be read back once they
  # are gone; leaks are the runs without a display's business, this run checks behaviour only
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  start display
  window=$(timeout 60 xdotool search --sync --onlyvisible --class wyfr | head -1)
  xdotool windowfocus "$window" 2> /dev/null
  key() { xdotool key "$1"; }
  at() { xdotool mousemove --window "$window" "$1" "$2"; }
  click_at() { at "$1" "$2"; xdotool click 1; }
  until_logged "sample: scene *hello" || fail "display: the story did not start"
  sleep 2
  logged "sample: scene *menu" && fail "display: the story went on without the player"
  # clicks beside the buttons lead to the choice (they are no answer to it, however late they come)
  until_logged "sample: choice of *sea and *forest" click_at 700 500 ||
    fail "display: the clicks did not lead to the choice"
  sleep 1
  # the mouse selects the first button, Down the second, the mouse leaving it selects none: Return then
  # only selects the first, and a click on the second chooses it
  at 240 179; sleep 0.3; key Down; sleep 0.3; at 240 259; sleep 0.3; at 700 500; sleep 0.3; key Return; sleep 0.8
  logged "sample: chose 2, *forest" && fail "display: Return chose the button the mouse had left"
  until_logged "sample: chose 2, *forest" click_at 240 259 || fail "display: the click did not choose"
  until_logged "sample: background forest (crossfade)" || fail "display: the choice did not lead on"
  key Escape # closes the window, which ends the run
  finish display
  story display "sample: first visit (no saved state)" "sample: drew 7 pictures into the data folder" \
    "sample: scene *start" "sample: background sky (none)" "sample: music music.ogg" "sample: scene *hello" \
    "sample: scene *menu" "sample: choice of *sea and *forest" "sample: chose 2, *forest" "sample: scene *forest" \
    "sample: background forest (crossfade)"
  [ -s "$root/display.out" ] && { fail "display: wrote on standard output"; cat "$root/display.out"; }
fi

[ "$fails" = 0 ] && echo "sample game ($mode): every run told the expected story"
exit "$fails"
