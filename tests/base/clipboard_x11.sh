#!/usr/bin/env bash
# The Clipboard class on a real X server (Xvfb) against xclip, with texts short and long (past what one
# request carries: the owner sends them in parts). Skipped (passes with a note) when Xvfb or xclip is
# missing or the server cannot start. Usage: clipboard_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xclip
wyfr=$1 script=$2 xclip_in=
clean_on_exit xclip_in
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
[ "$fails" = 0 ] && echo "x11 clipboard: all passed"
exit "$fails"
