#!/usr/bin/env bash
# The wave buffer soak (run by hand, not part of ctest): soak/startup.vex for 20 s in a wyfr built with
# ThreadSanitizer, e.g.
#   cmake -S . -B build/wave-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWYFR_TSAN=ON
#   cmake --build build/wave-tsan -j3 --target wyfr
#   bash tests/sound/wave_soak.sh build/wave-tsan/bin/wyfr
# STRESS=n runs n busy loops beside it for the whole run (a loaded machine, where the sound threads
# wait for each other longest).
# Passes when the run ends by itself with "soak done", no sanitizer report, and no 5 s without an "alive"
# line (the watchdog kills a hung run).
set -u
wyfr=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
busy=()
trap '[ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null; [ -n "${KEEP:-}" ] && echo "kept $root" || rm -rf "$root"' EXIT
. "$here/../support/console_log.sh"
mkdir -p "$root/game" "$root/data"
cp "$here/soak/startup.vex" "$root/game/"
sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 -c 2 -b 16 "$root/game/fc.wav" || exit 1
cp /usr/share/sounds/sound-icons/percussion-10.wav "$root/game/perc.wav"
sox /usr/share/sounds/alsa/Front_Left.wav -r 22050 -c 1 -b 8 "$root/game/loop.wav"
printf 'LoopStart=1000;LoopLength=5000;' > "$root/game/loop.wav.sli"
# a plain loop and a smooth one taken while flag 1 is 1; a plain label, one that counts the passes in
# flag 0 and one that adds flag 0 to flag 2
printf '%b' "#2.00\nLink { From=44100; To=8000; }\nLink { From=30000; To=12000; Smooth=True; Condition=eq; RefValue=1; CondVar=1; }\nLabel { Position=9000; Name='body'; }\nLabel { Position=20000; Name=':[0]++'; }\nLabel { Position=25000; Name=':[2]+=[0]'; }\n" > "$root/game/fc.wav.sli"
for _ in $(seq "${STRESS:-0}"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1"
"$wyfr" -datapath="$root/data" -forcelog=yes -wsfreq=44100 -wsbits=i16 "$root/game" > "$root/out" 2> "$root/err" &
pid=$!
last=""; quiet=0; hung=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 1
  console_lines "$root/data" "$root/lines"
  now=$(grep -c '^alive' "$root/lines")
  if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$now; fi
  if [ "$quiet" -ge 5 ] && [ "$now" -gt 0 ]; then hung=1; kill -ABRT "$pid"; break; fi
  if [ "$quiet" -ge 60 ]; then hung=1; kill -ABRT "$pid"; break; fi
done
wait "$pid"; status=$?
console_lines "$root/data" "$root/lines"
fails=0
[ "$hung" = 1 ] && { echo "soak: hung (no alive line for 5 s)"; fails=1; }
grep -q '^soak done' "$root/lines" || { echo "soak: did not finish (status $status)"; fails=1; }
if grep -q 'WARNING: ThreadSanitizer\|ERROR: \(Address\|Thread\)Sanitizer\|runtime error:' "$root/err"; then
  echo "soak: sanitizer report"; grep -A40 'WARNING: ThreadSanitizer\|ERROR:' "$root/err" | head -200; fails=1
fi
grep '^error:' "$root/lines" | sort | uniq -c
tail -3 "$root/lines"
[ "$fails" = 0 ] && echo "wave soak: passed"
exit "$fails"
