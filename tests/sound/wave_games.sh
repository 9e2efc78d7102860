#!/usr/bin/env bash
# Wave sound buffers in whole runs of wyfr with SDL's disk audio driver: every tests/data/wave/*.vex is
# the startup.vex of a game folder that also holds the fixtures fc.wav (alsa-utils' Front_Center.wav
# made 44.1 kHz stereo 16-bit by sox) and perc.wav (sound-icons' percussion-10.wav). The run uses
# "-wsfreq=44100 -wsbits=i16". Comments in a script:
#   "// expect: LINE"   lines the run must log, in this order
#   "// absent: LINE"   lines it must not log
#   "// option: -n=v"   extra options
#   "// file: NAME TEXT" writes TEXT (with \n escapes) into the game folder as NAME
#   "// copy: PATH NAME" copies the file PATH into the game folder as NAME (PATH may start with
#                       @FIXTURES@, the folder of the fixtures above)
#   "// env: NAME=VALUE" sets a variable for the run (@GAME@ in VALUE: the game folder)
#   "// disk: CHECK ..." a check of the audio the device wrote (wave_disk_check.py)
#   "// driver: NAME"   another SDL audio driver (dummy: nothing is written)
# Usage: wave_games.sh WYFR FOLDER
set -u
wyfr=$1
folder=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk
. "$here/../support/console_log.sh"

fixtures=$root/fixtures
mkdir -p "$fixtures"
sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 -c 2 -b 16 "$fixtures/fc.wav" || exit 1
cp /usr/share/sounds/sound-icons/percussion-10.wav "$fixtures/perc.wav" || exit 1
cp "$fixtures/fc.wav" "$fixtures/bad.wav"
sox -M "$fixtures/fc.wav" /usr/share/sounds/alsa/Front_Center.wav -r 44100 -b 16 "$fixtures/three.wav" 2>/dev/null ||
  sox -n -r 44100 -c 3 -b 16 "$fixtures/three.wav" trim 0 0.5

for script in "$folder"/*.vex; do
  name=$(basename "$script" .vex)
  game=$root/$name/game
  mkdir -p "$game" "$root/$name/data"
  cp "$script" "$game/startup.vex"
  cp "$fixtures"/*.wav "$game/"
  while IFS= read -r entry; do
    mkdir -p "$(dirname "$game/${entry%% *}")"
    printf '%b' "${entry#* }" > "$game/${entry%% *}"
  done < <(sed -n 's|.*// file: \(.*\)$|\1|p' "$script")
  while read -r source target; do
    mkdir -p "$(dirname "$game/$target")"
    cp "${source/@FIXTURES@/$fixtures}" "$game/$target" || exit 1
  done < <(sed -n 's|.*// copy: \(.*\)$|\1|p' "$script")
  mapfile -t environment < <(sed -n 's|.*// env: *\(.*\)$|\1|p' "$script" | sed "s|@GAME@|$game|g")
  mapfile -t options < <(sed -n 's|.*// option: *\(-[^ ]*\).*|\1|p' "$script")
  driver=$(sed -n 's|.*// driver: *\([a-z]*\).*|\1|p' "$script" | head -1)
  env "${environment[@]}" SDL_AUDIODRIVER=${driver:-disk} SDL_DISKAUDIOFILE=$root/$name/disk.raw timeout 120 "$wyfr" -datapath="$root/$name/data" -forcelog=yes \
    -wsfreq=44100 -wsbits=i16 "${options[@]}" "$game" > "$root/$name/out" 2> "$root/$name/err"
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
  if [ "$got" != 0 ]; then
    echo "$name: exit status $got"; cat "$root/$name/err" "$root/$name/lines"
    fails=$((fails + 1)); continue
  fi
  at=0
  while IFS= read -r line; do
    n=$(tail -n +$((at + 1)) "$root/$name/lines" | grep -nFx -m1 -- "$line" | cut -d: -f1)
    if [ -z "$n" ]; then
      echo "$name: missing (in order) \"$line\""; cat "$root/$name/lines" "$root/$name/err"
      fails=$((fails + 1)); break
    fi
    at=$((at + n))
  done < <(sed -n 's|.*// expect: \(.*\)$|\1|p' "$script")
  while IFS= read -r line; do
    if grep -qFx -- "$line" "$root/$name/lines"; then echo "$name: unexpected \"$line\""; fails=$((fails + 1)); fi
  done < <(sed -n 's|.*// absent: \(.*\)$|\1|p' "$script")
  while IFS= read -r check; do
    # shellcheck disable=SC2086
    if ! python3 "$here/wave_disk_check.py" "$root/$name/disk.raw" "$game" $check; then
      echo "$name: disk check failed: $check"; fails=$((fails + 1))
    fi
  done < <(sed -n 's|.*// disk: \(.*\)$|\1|p' "$script")
  if grep -q 'ERROR: \(Address\|Leak\|Thread\)Sanitizer\|runtime error:' "$root/$name/err"; then
    echo "$name: sanitizer report"; cat "$root/$name/err"; fails=$((fails + 1))
  fi
done

[ "$fails" = 0 ] && echo "wave games: all passed"
exit "$fails"
