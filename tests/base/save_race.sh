#!/usr/bin/env bash
# Saves on a file system that makes no unnamed temporary files (a shim refuses O_TMPFILE and pauses
# after each mkostemp, as a busy machine may): several runs saving into their own files in one folder
# never take each other's temporary files for stale, so every save succeeds; a file left by a run
# killed in the middle of its save is still removed by a later save once it is old.
# Usage: save_race.sh VEXRUN SHIM
set -u
vexrun=$1 shim=$2 root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  wait
  rm -rf "$root"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$root"
mkdir shared killed
for i in 1 2 3 4 5 6; do
  cat > "saves$i.vex" << EOF2
var failed = 0, count = 150;
for (var i = 0; i < count; i++) {
    try {
        ["run $i " + i].save("shared/run$i.dat");
    } catch (e) {
        if (failed++ == 0)
            print(e.message);
    }
}
print("failed " + failed + " of " + count);
EOF2
done
echo '["x"].save("killed/k.dat");' > kill.vex

# six runs at once, each into a file of its own in the shared folder
runs=6
for i in $(seq 1 $runs); do
  timeout 300 env LD_PRELOAD="$shim" "$vexrun" "saves$i.vex" > "out$i" 2>&1 &
  pids+=($!)
done
for i in $(seq 1 $runs); do
  wait "${pids[$((i - 1))]}" || fail "run $i ended with status $?"
  [ "$(tail -n 1 "out$i")" = "failed 0 of 150" ] || fail "run $i: $(cat "out$i")"
done
pids=()
listing=$(cd shared && ls -A | tr '\n' ' ')
expected=$(for i in $(seq 1 $runs); do printf 'run%s.dat ' "$i"; done)
[ "$listing" = "$expected" ] || fail "the shared folder holds: $listing"

# a run killed between making its file and locking it
LD_PRELOAD=$shim NO_UNNAMED_FILES_PAUSE_MS=600000 NO_UNNAMED_FILES_MADE=made "$vexrun" kill.vex > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  grep -q killed/ made 2> /dev/null && break
  sleep 0.1
done
kill -9 "${pids[0]}" 2> /dev/null
wait "${pids[0]}" 2> /dev/null
pids=()
left=$(grep -m 1 killed/ made 2> /dev/null | sed 's|.*/||')
if [ -z "$left" ] || [ ! -f "killed/$left" ]; then
  fail "the killed run left no file: $(ls -A killed | tr '\n' ' ')"
else
  # a minute later, the next save (as it makes no unnamed file either) takes it for stale
  touch -d '-2 minutes' "killed/$left"
  LD_PRELOAD=$shim "$vexrun" kill.vex > /dev/null 2>&1 || fail "the save after the killed run failed"
  listing=$(cd killed && ls -A | tr '\n' ' ')
  [ "$listing" = "k.dat " ] || fail "after the killed run's file got old, the folder holds: $listing"
fi

[ "$fails" = 0 ] && echo "save race: all passed"
exit "$fails"
