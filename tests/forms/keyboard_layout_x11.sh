#!/usr/bin/env bash
# Key codes and the keyboard layout on a real X server (Xvfb), with setxkbmap: keys typed with xdotool by
# the character they type (as a player presses the key labelled so) reach the game with the code of that
# letter on a German, a French and a Japanese layout, in onKeyDown and onKeyUp, with the key state of that
# code, and choose the menu item whose short-cut names that letter; the Japanese keyboard's 変換 and 無変換
# give VK_CONVERT and VK_NONCONVERT; a key held while the layout changes goes up with the code it went down
# with. Skipped (passes with a note) when Xvfb, xdotool or setxkbmap is missing or the server cannot start.
# Usage: keyboard_layout_x11.sh WYFR SCRIPT
set -u
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/console_log.sh"
skip_without Xvfb xdotool setxkbmap
wyfr=$1 script=$2
clean_on_exit
start_game_display "$root"

fails=0
fail() { echo "$*"; fails=$((fails + 1)); }

start_script_game "$wyfr" "$root" "$script"
if ! wait_logged "$root/data" ready "$game" || ! wait_mapped "$game" keys; then
  echo "FAIL: the game's window did not come"; cat "$root/out" "$root/data.lines"; exit 1
fi
win=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "keys": .*/\1/p' | head -1)

# layout NAME: the server's layout becomes NAME (the game keeps the server from resetting its keymap).
layout() {
  setxkbmap "$1" && [ "$(setxkbmap -query | sed -n 's/^layout: *//p')" = "$1" ] ||
    { echo "FAIL: setxkbmap $1 did not take"; cat "$root/out"; exit 1; }
}

# round N XDOTOOL-ARGS...: gives the game's window the focus, runs xdotool with the arguments, presses F9
# and waits until the game logged round N. Its lines are then in $root/round.N.keys (each key's down and
# up, modifiers and F9 left out) and $root/round.N.menu (the menu items chosen); the key state must hold
# no key down at its end (each key went up with the code it went down with).
round() {
  local n=$1
  shift
  timeout 60 xdotool windowfocus --sync "$win"
  timeout 60 xdotool "$@" key F9
  if ! wait_logged "$root/data" "round $n" "$game"; then
    echo "FAIL: the game did not log round $n"; cat "$root/out" "$root/data.lines"; exit 1
  fi
  awk -v n="$n" '$0 == "round " n { exit } p { print } $0 == (n == 1 ? "ready" : "round " n - 1) { p = 1 }' \
    "$root/data.lines" > "$root/round.$n"
  grep -E '^(down|up|repeat) ' "$root/round.$n" | grep -Ev '^[a-z]+ (16|17|18|120)( |$)' > "$root/round.$n.keys"
  grep '^menu ' "$root/round.$n" > "$root/round.$n.menu"
  grep -qFx 'held:' "$root/round.$n" || fail "round $n: the key state ended with $(grep '^held:' "$root/round.$n")"
}

# expect N WHAT FILE-SUFFIX LINES...: round N's lines of that kind are LINES, in that order.
expect() {
  local n=$1 what=$2 kind=$3
  shift 3
  local want
  want=$(printf '%s\n' "$@")
  [ "$(cat "$root/round.$n.$kind")" = "$want" ] ||
    fail "round $n ($what): got $(tr '\n' ',' < "$root/round.$n.$kind") wanted $(tr '\n' ',' <<< "$want")"
}

# German: Z and Y change places; Ctrl+Z is the undo short-cut
layout de
round 1 key z y ctrl+z ctrl+y
expect 1 de keys "down 90 1" "up 90" "down 89 1" "up 89" "up 90" "up 89"
expect 1 de menu "menu &Undo" "menu &Redo"

# French: A and Q, Z and W change places, M sits right of L
layout fr
round 2 key a q z w m ctrl+z
expect 2 fr keys "down 65 1" "up 65" "down 81 1" "up 81" "down 90 1" "up 90" "down 87 1" "up 87" \
  "down 77 1" "up 77" "up 90"
expect 2 fr menu "menu &Undo"

# Japanese: 変換 and 無変換
layout jp
round 3 key Henkan_Mode Muhenkan z ctrl+z
expect 3 jp keys "down 28 1" "up 28" "down 29 1" "up 29" "down 90 1" "up 90" "up 90"
expect 3 jp menu "menu &Undo"

# the key labelled Z held on a German layout, let go on a US one (where that key types y); its repeats
# meanwhile, if any, keep its code as well
layout de
timeout 60 xdotool windowfocus --sync "$win"
timeout 60 xdotool keydown z
layout us
round 4 keyup y
sed -i '/^repeat 90$/d' "$root/round.4.keys"
expect 4 "held while the layout changed" keys "down 90 1" "up 90"

timeout 60 xdotool key Escape
wait "$game"
status=$?
game=
[ "$status" = 0 ] || fail "exit status $status"
[ "$fails" = 0 ] || { cat "$root/data.lines"; cat "$root/out"; }
[ "$fails" = 0 ] && echo "keyboard layouts: all passed"
exit "$fails"
