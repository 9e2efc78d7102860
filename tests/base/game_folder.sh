#!/usr/bin/env bash
# Game-folder runs of wyfr: a temporary project folder with a startup.vex, the console lines wyfr
# writes to standard error, and its exit status. Usage: game_folder.sh WYFR
set -u
wyfr=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0

# run NAME SCRIPT STATUS EXPECTED... : the expected lines must appear in this order (time stamps cut).
run() {
  local name=$1 script=$2 want=$3
  shift 3
  mkdir -p "$root/$name/game" "$root/$name/data"
  if [ -n "$script" ]; then printf '%s' "$script" > "$root/$name/game/startup.vex"; fi
  SDL_VIDEODRIVER=dummy "$wyfr" -datapath="$root/$name/data" -forcelog=yes "$root/$name/game" \
    2> "$root/$name/err" > "$root/$name/out"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "$name: exit status $got, expected $want"; cat "$root/$name/err"; fails=$((fails + 1)); return
  fi
  sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} //' "$root/$name/err" > "$root/$name/lines"
  local at=0 line n
  for line in "$@"; do
    n=$(tail -n +$((at + 1)) "$root/$name/lines" | grep -nFx -m1 -- "$line" | cut -d: -f1)
    if [ -z "$n" ]; then
      echo "$name: missing (in order) \"$line\""; cat "$root/$name/err"; fails=$((fails + 1)); return
    fi
    at=$((at + n))
  done
}

# absent LINE NAME: the line must not appear.
absent() {
  if grep -qF -- "$1" "$root/$2/lines" 2>/dev/null; then echo "$2: unexpected \"$1\""; fails=$((fails + 1)); fi
}

run ok 'Debug.message("one"); Debug.message("two", 2);' 0 \
  "(info) Loading startup script : startup.vex" "one" "two, 2" "(info) Startup script ended."

run throws $'Debug.message("before");\nthrow new Exception("broken");\nDebug.message("after");' 1 \
  "(info) Loading startup script : startup.vex" "before"
absent "(info) Startup script ended." throws
absent "after" throws
grep -q "^wyfr: " "$root/throws/err" && grep -q "broken" "$root/throws/err" || { echo "throws: no message box line"; fails=$((fails + 1)); }

run syntax 'var = ;' 1 "(info) Loading startup script : startup.vex"
absent "(info) Startup script ended." syntax

run missing '' 1 "(info) Loading startup script : startup.vex"
grep -q "startup.vex" "$root/missing/err" || { echo "missing: the storage is not named"; fails=$((fails + 1)); }


[ "$fails" = 0 ] && echo "game folders: all passed"
exit "$fails"
