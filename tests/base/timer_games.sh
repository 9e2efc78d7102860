#!/usr/bin/env bash
# Timers, triggers and continuous handlers through the whole wyfr run: every tests/data/timers/*.vex is
# the startup.vex of a game folder. Its "// expect: LINE" comments are lines the run must log in that
# order, "// absent: LINE" lines it must not log, "// status: N" the exit status (default 0) and
# "// option: -name=value" extra options; "// profile: LINE" lines make the environment profile the run
# starts with.
# Usage: timer_games.sh WYFR FOLDER (also the System class games: tests/data/system)
set -u
wyfr=$1
folder=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/../support/console_log.sh"

for script in "$folder"/*.vex; do
  name=$(basename "$script" .vex)
  mkdir -p "$root/$name/game" "$root/$name/data"
  cp "$script" "$root/$name/game/startup.vex"
  want=$(sed -n 's|.*// status: *\([0-9]*\).*|\1|p' "$script" | head -1)
  want=${want:-0}
  mapfile -t options < <(sed -n 's|.*// option: *\(-[^ ]*\).*|\1|p' "$script")
  mapfile -t profile < <(sed -n 's|.*// profile: *\(.*\)$|\1|p' "$script")
  [ "${#profile[@]}" -gt 0 ] && printf '%s\n' "${profile[@]}" > "$root/$name/data/wyenvprf.wep"
  timeout 60 "$wyfr" -datapath="$root/$name/data" -forcelog=yes "${options[@]}" \
    "$root/$name/game" > "$root/$name/out" 2> "$root/$name/err"
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
  if [ "$got" != "$want" ]; then
    echo "$name: exit status $got, expected $want"; cat "$root/$name/err" "$root/$name/lines"
    fails=$((fails + 1)); continue
  fi
  at=0
  while IFS= read -r line; do
    n=$(tail -n +$((at + 1)) "$root/$name/lines" | grep -nFx -m1 -- "$line" | cut -d: -f1)
    if [ -z "$n" ]; then
      echo "$name: missing (in order) \"$line\""; cat "$root/$name/lines"; fails=$((fails + 1)); break
    fi
    at=$((at + n))
  done < <(sed -n 's|.*// expect: \(.*\)$|\1|p' "$script")
  while IFS= read -r line; do
    if grep -qFx -- "$line" "$root/$name/lines"; then echo "$name: unexpected \"$line\""; fails=$((fails + 1)); fi
  done < <(sed -n 's|.*// absent: \(.*\)$|\1|p' "$script")
done

[ "$fails" = 0 ] && echo "timer games: all passed"
exit "$fails"
