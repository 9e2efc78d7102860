#!/usr/bin/env bash
# Leak reports of "-debug=yes" runs: at exit the program hands its live script objects to a copy of
# itself, which reports them in the same log file. The executable sits in a folder with blanks.
# Usage: object_log_game.sh WYFR
set -u
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/dir with blanks"
cp "$1" "$root/dir with blanks/wyfr"
wyfr="$root/dir with blanks/wyfr"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# the leak is the point of the game: the sanitizer's own leak check stays out of it
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
. "$(dirname "$0")/../support/console_log.sh"
fails=0
fail() { echo "$*"; fails=$((fails + 1)); }

# run NAME SCRIPT OPTIONS...: the game's log lines in $root/NAME/lines, its exit status in $root/NAME/status. The reporter inherits standard
# output, so reading it to its end waits for the reporter too.
run() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$root/$name/game"
  printf '%s\n' "$script" > "$root/$name/game/startup.vex"
  timeout 120 "$wyfr" -datapath="$root/$name/data" -forcelog=yes "$@" "$root/$name/game" 2>&1 | cat > "$root/$name/out"
  echo "${PIPESTATUS[0]}" > "$root/$name/status"
  console_lines "$root/$name/data" "$root/$name/lines"
}
leak='var d = %[]; d.me = d; Debug.message("made");'

run leaked "$leak" -debug=yes
grep -qFx "合計 1 個のオブジェクトが解放されていません" "$root/leaked/lines" || fail "leaked: no report"
grep -qF "オブジェクト 0x" "$root/leaked/lines" || fail "leaked: no object line"
grep -qFx "     1 個 : [instance of class Dictionary]" "$root/leaked/lines" || fail "leaked: no count by type"
[ "$fails" = 0 ] || cat "$root/leaked/lines" "$root/leaked/out"

# terminate: the run ends with its code once the script returns, and the at-exit handlers still run
# (the hand-over is one of them)
run terminated "$leak System.terminate(3);" -debug=yes
[ "$(cat "$root/terminated/status")" = 3 ] || fail "terminated: exit status $(cat "$root/terminated/status")"
grep -qFx "合計 1 個のオブジェクトが解放されていません" "$root/terminated/lines" || fail "terminated: no report"

run untracked "$leak"
grep -qF "個のオブジェクトが解放されていません" "$root/untracked/lines" && fail "untracked: a report without -debug"

run freed 'var d = %[]; Debug.message("made");' -debug=yes
grep -qFx "made" "$root/freed/lines" || fail "freed: the game did not run"
grep -qF "個のオブジェクトが解放されていません" "$root/freed/lines" && fail "freed: a report with nothing left"

# the reporting side started by hand with nothing to read ends at once, silently, with no log file
mkdir -p "$root/hand"
timeout 60 "$wyfr" -@processohmlog -datapath="$root/hand/data" < /dev/null > "$root/hand/out" 2>&1
got=$?
[ "$got" = 0 ] || fail "hand-started: exit status $got"
[ -s "$root/hand/out" ] && fail "hand-started: printed $(cat "$root/hand/out")"
[ -e "$root/hand/data/wyfr.console.log" ] && fail "hand-started: wrote a log file"

[ "$fails" = 0 ] && echo "object log games: all passed"
exit "$fails"
