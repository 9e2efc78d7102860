#!/usr/bin/env bash
# The Clipboard class on a real X server (Xvfb) against xclip. Skipped (passes with a note) when Xvfb
# or xclip is missing or the server cannot start. Usage: clipboard_x11.sh WYFR SCRIPT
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

mkdir -p "$root/game"
cp "$script" "$root/game/startup.vex"
timeout 120 "$wyfr" -datapath="$root/data" -forcelog=yes "$root/game" > "$root/out" 2>&1 &
game=$!
if ! wait_logged "$root/data" set "$game"; then
  fail "the game never set the clipboard"; cat "$root/out" "$root/data.lines"; exit 1
fi
got=$(timeout 30 xclip -o -selection clipboard)
[ "$got" = "日本語 text" ] || fail "xclip read \"$got\""
printf 'from xclip' | xclip -i -quiet -selection clipboard > /dev/null 2>&1 &
xclip_in=$!
wait "$game"
status=$?
game=
[ "$status" = 0 ] || fail "exit status $status"
console_lines "$root/data" "$root/lines"
for want in "read 日本語 text" "from others from xclip" "formats 1 0"; do
  grep -qFx -- "$want" "$root/lines" || fail "missing \"$want\""
done
[ "$fails" = 0 ] || cat "$root/lines" "$root/out"
[ "$fails" = 0 ] && echo "x11 clipboard: all passed"
exit "$fails"
