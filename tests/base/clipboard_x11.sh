#!/usr/bin/env bash
# The Clipboard class on a real X server (Xvfb) against xclip, with texts short and long (past what one
# request carries: the owner sends them in parts); then against owners offering text in one of its other
# formats only, and one answering late. Skipped (passes with a note) when Xvfb or xclip is missing or the
# server cannot start. Usage: clipboard_x11.sh WYFR SCRIPT
set -u
here=$(dirname "$0")
. "$here/../support/xvfb.sh"
. "$here/../support/console_log.sh"
skip_without Xvfb xclip
wyfr=$1 script=$2 xclip_in= owner=
clean_on_exit xclip_in owner
start_x11_display "$root"
# the desktop bus library SDL's X11 driver loads keeps a buffer to the end: not the program's leak
printf 'leak:libdbus-1.so\n' > "$root/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/lsan.supp"

fails=0
fail() { echo "$*"; fails=$((fails + 1)); }

start_script_game "$wyfr" "$root" "$script"
if ! wait_logged "$root/data" set "$game"; then
  fail "the game never set the clipboard"; cat "$root/out" "$root/data.lines"; exit 1
fi
got=$(timeout 30 xclip -o -selection clipboard)
[ "$got" = "日本語 text" ] || fail "xclip read \"$got\""
printf 'from xclip' | xclip -i -quiet -selection clipboard > /dev/null 2>&1 &
xclip_in=$!
# lines "日本語 text" (15 bytes, 9 characters) closed by "end": just under 1 MB, then 5 MB
for lines in 66000 350000; do
  n=$(( ${n:-0} + 1 ))
  if ! wait_logged "$root/data" "next $n" "$game"; then
    fail "the game never asked for long text $n"; break
  fi
  kill -9 "$xclip_in" 2> /dev/null; wait "$xclip_in" 2> /dev/null
  yes '日本語 text' | head -n "$lines" > "$root/long"
  printf end >> "$root/long"
  xclip -i -quiet -selection clipboard "$root/long" > /dev/null 2>&1 &
  xclip_in=$!
  if ! wait_logged "$root/data" "long $((lines * 9 + 3)) 日本語 text end 1" "$game"; then
    fail "long text of $lines lines not read whole"; break
  fi
done
wait "$game"
status=$?
game=
[ "$status" = 0 ] || fail "exit status $status"
console_lines "$root/data" "$root/lines"
for want in "read 日本語 text" "from others from xclip" "formats 1 0" "long 594003 日本語 text end 1" \
  "long 3150003 日本語 text end 1"; do
  grep -qFx -- "$want" "$root/lines" || fail "missing \"$want\""
done
[ "$fails" = 0 ] || cat "$root/lines" "$root/out"

# Owners that offer text in one format only (besides their list of formats), each read by a run of its
# own: what it holds counts as text, STRING as Latin-1, TEXT as UTF-8 when its bytes are that; a format
# of no text stays none.
read_script=$(dirname "$script")/clipboard_read.vex
stop_owner() { [ -n "$owner" ] && { kill "$owner"; wait "$owner"; } 2> /dev/null; owner=; }
# read_with TARGET BYTES EXPECTED...: the owner offering BYTES (printf format) as TARGET, a run reading
# it; its log must hold each EXPECTED line.
read_with() {
  printf "$2" > "$root/offered"
  rm -f "$root/owned"
  python3 "$here/../support/x11_clipboard_owner.py" "$root/owned" "$1" "$root/offered" 2> "$root/owner.err" &
  owner=$!
  for _ in $(seq 1 300); do [ -e "$root/owned" ] && break; kill -0 "$owner" 2> /dev/null || break; sleep 0.1; done
  if [ ! -e "$root/owned" ]; then
    fail "$1: the owner did not start: $(cat "$root/owner.err")"; stop_owner; return
  fi
  rm -rf "$root/read"
  timeout 120 "$wyfr" -datapath="$root/read" -forcelog=yes "$root/readgame" > "$root/out" 2>&1
  console_lines "$root/read" "$root/lines"
  for want in "${@:3}"; do
    grep -qFx -- "$want" "$root/lines" || fail "$1: missing \"$want\" in: $(grep -E '^(formats|text) ' "$root/lines" | tr '\n' '|')"
  done
  stop_owner
}
mkdir -p "$root/readgame"
cp "$read_script" "$root/readgame/startup.vex"
read_with STRING 'caf\xe9 \xa9 1' "formats 1" "text café © 1"
read_with TEXT 'caf\xc3\xa9 \xe6\x97\xa5' "formats 1" "text café 日"
read_with TEXT 'caf\xe9' "formats 1" "text café"
read_with 'text/plain;charset=utf-8' '\xe6\x97\xa5\xe6\x9c\xac' "formats 1" "text 日本"
read_with image/png 'caf\xe9' "formats 0" "text void"

[ "$fails" = 0 ] && echo "x11 clipboard: all passed"
exit "$fails"
