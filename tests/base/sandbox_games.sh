#!/usr/bin/env bash
# Games run in sandboxes and under limits as container runtimes set them up:
# - a filter of system calls (tests/support/seccomp_run.c) that refuses one call with EPERM or ENOSYS,
#   as older filters answer a call they do not know:
#   - the data folder's write check (faccessat2): the game runs; a folder the user may not write is
#     still refused, with the folder's own reason;
#   - the random call (getrandom), and then the random device too (/dev/null mounted over it in a
#     private mount namespace): saves in each form go through over earlier ones and read back, and the
#     run ends as the game says;
#   - pinning a thread to a processor (sched_setaffinity): the CPU check probes the processor it runs
#     on and the game runs; a refusal for another reason ends the run with a message that names it;
# - a file-size limit (prlimit --fsize): a save past it is a write error that names the file, the old
#   file stays whole, no temporary file is left, and the run goes on; vexrun's saves and images too.
# Usage: sandbox_games.sh WYFR VEXRUN SECCOMP_RUN
set -u
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1 vexrun=$2 seccomp=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# game NAME SCRIPT LAUNCHER...: runs a game of that startup.vex with its own data folder (kept when it
# is there) through the launcher's words; $got is its status, $root/NAME/lines what it logged
game() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$root/$name/game" "$root/$name/data"
  rm -f "$root/$name/data/wyfr.console.log"
  printf '%s\n' "$script" > "$root/$name/game/startup.vex"
  (cd "$root/$name" && timeout 120 "$@" "$wyfr" -datapath="$root/$name/data" -forcelog=yes "$root/$name/game") \
    > "$root/$name/out" 2> "$root/$name/err"
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
}

# said NAME WANT: the game's lines that start with "> " are WANT (lines joined by "|"), and it ended with
# status 0 and without an abort
said() {
  local name=$1 want=$2 lines
  lines=$(grep '^> ' "$root/$name/lines" | cut -c3- | tr '\n' '|')
  [ "$got" = 0 ] || fail "$name: status $got: $(tail -c 600 "$root/$name/err")"
  [ "$lines" = "$want" ] || fail "$name: said \"$lines\", not \"$want\""
  ! grep -qE 'terminate called|Sanitizer|runtime error' "$root/$name/err" || fail "$name: $(tail -c 600 "$root/$name/err")"
}

# no_saves_left NAME: no temporary file of a save is left in the data folder
no_saves_left() {
  local left
  left=$(ls -A "$root/$1/data" | grep -E '^\.wyfr-|\.part' || true)
  [ -z "$left" ] || fail "$1: left in the data folder: $left"
}

filters=yes
if [ "$seccomp" = none ]; then
  echo "SKIPPED the filters: built without libseccomp"
  filters=
elif ! "$seccomp" getrandom=ENOSYS -- true 2> "$root/filter.err"; then
  echo "SKIPPED the filters: $(cat "$root/filter.err")"
  filters=
fi

if [ -n "$filters" ]; then
  # the data folder's write check refused by the filter: the folder is still checked, by other means
  for error in EPERM ENOSYS; do
    game "access$error" 'Debug.message("> ran"); System.terminate(0);' "$seccomp" faccessat2=$error --
    said "access$error" "ran|"
  done
  nobody=(setpriv --reuid=4242 --regid=4242 --clear-groups)
  if [ "$(id -u)" = 0 ] && "${nobody[@]}" test -x "$wyfr" 2> /dev/null; then
    mkdir -p "$root/others/data" "$root/others/game"
    printf 'Debug.message("ran"); System.terminate(0);\n' > "$root/others/game/startup.vex"
    (cd "$root/others" &&
      timeout 120 "${nobody[@]}" "$seccomp" faccessat2=EPERM -- "$wyfr" -datapath="$root/others/data" "$root/others/game") \
      > "$root/others/out" 2> "$root/others/err"
    got=$?
    [ "$got" = 1 ] && grep -qF "Cannot use the data folder: $root/others/data/ (Permission denied)" "$root/others/err" ||
      fail "another user's data folder under the filter: status $got: $(cat "$root/others/err")"
    [ -z "$(ls -A "$root/others/data")" ] || fail "another user's data folder holds: $(ls -A "$root/others/data")"
  else
    echo "SKIPPED another user's data folder under the filter: needs root and setpriv"
  fi

  # saves in each form over those of an earlier run, read back, without the random call (and then
  # without the random device as well)
  saves='var d = System.dataPath, round = Storages.isExistentStorage(d + "lines.txt") ? "second" : "first";
var forms = [
    ["lines", function { [round, "b"].save(d + "lines.txt"); return [].load(d + "lines.txt").join(","); }],
    ["array", function { [round, 2].saveStruct(d + "array.txt"); return Scripts.evalStorage(d + "array.txt").join(","); }],
    ["binary", function { [round, 3].saveStruct(d + "binary.dat", "b"); return Scripts.evalStorage(d + "binary.dat").join(","); }],
    ["packed", function { [round, 4].saveStruct(d + "packed.dat", "z"); return Scripts.evalStorage(d + "packed.dat").join(","); }],
    ["scrambled", function { [round, 5].saveStruct(d + "scrambled.dat", "c"); return Scripts.evalStorage(d + "scrambled.dat").join(","); }],
    ["dictionary", function {
        (Dictionary.saveStruct incontextof %["run" => round])(d + "dict.txt"); return Scripts.evalStorage(d + "dict.txt").run; }]];
for (var i = 0; i < forms.count; i++) {
    try { Debug.message("> " + forms[i][0] + " " + forms[i][1]()); } catch (e) { Debug.message("> " + forms[i][0] + ": " + e.message); }
}
System.terminate(0);'
  expected_saves() { echo "lines $1,b|array $1,2|binary $1,3|packed $1,4|scrambled $1,5|dictionary $1|"; }
  for round in first second; do
    game randomEPERM "$saves" "$seccomp" getrandom=EPERM --
    said randomEPERM "$(expected_saves $round)"
  done
  no_saves_left randomEPERM
  # with the console shown, whose font the system's font configuration reads (the system's XML parser
  # asks the random call too, and gives up where the call answers EPERM or the device is missing: so
  # ENOSYS only); the developer windows' profile is saved at the end
  for round in first second; do
    game randomENOSYS "Debug.console.visible = true; $saves" "$seccomp" getrandom=ENOSYS --
    said randomENOSYS "$(expected_saves $round)"
  done
  [ -f "$root/randomENOSYS/data/wyenvprf.wep" ] || fail "randomENOSYS: no profile saved: $(ls -A "$root/randomENOSYS/data")"
  no_saves_left randomENOSYS
  if unshare -m true 2> /dev/null; then
    for round in first second; do
      game nodevice "$saves" unshare -m sh -c 'mount --bind /dev/null /dev/urandom && exec "$@"' sh \
        "$seccomp" getrandom=ENOSYS --
      said nodevice "$(expected_saves $round)"
    done
    no_saves_left nodevice
  else
    echo "SKIPPED the saves without the random device: no private mount namespace"
  fi

  # the CPU check where no thread may be pinned: the processor it runs on is checked
  for error in EPERM ENOSYS; do
    game "pin$error" 'Debug.message("> ran"); System.terminate(0);' "$seccomp" sched_setaffinity=$error --
    said "pin$error" "ran|"
    grep -qE '^\(info\) CPU #[0-9]+ : ' "$root/pin$error/lines" || fail "pin$error: no processor logged"
  done
  # refused for a reason of the processor's: the run ends, saying so
  game pinEINVAL 'Debug.message("> ran"); System.terminate(0);' "$seccomp" sched_setaffinity=EINVAL --
  [ "$got" = 1 ] && grep -qE '^wyfr: CPU check failure: the check cannot run on processor [0-9]+ \(Invalid argument\)$' "$root/pinEINVAL/err" ||
    fail "pinEINVAL: status $got: $(cat "$root/pinEINVAL/err")"
fi

# A file-size limit of 100 KB: saves of 200 KB in each form fail with the write error naming the file
# and leave the earlier save as it was; the run goes on to a small save and ends as the game says.
big='var d = System.dataPath, big = [];
for (var i = 0; i < 20000; i++) big.add("line " + i);
var text = big.join(",");
var forms = [["lines", function { big.save(d + "old.dat"); }], ["array", function { big.saveStruct(d + "old.dat"); }],
             ["dictionary", function { (Dictionary.saveStruct incontextof %["text" => text])(d + "old.dat"); }],
             ["binary", function { [text].saveStruct(d + "old.dat", "b"); }],
             ["compiled", function { Scripts.compileStorage(d + "long.vex", d + "old.dat"); }]];
var name = Storages.getFullPath(d + "old.dat");
for (var i = 0; i < forms.count; i++) {
    try { forms[i][1](); Debug.message("> " + forms[i][0] + " saved"); } catch (e) {
        var m = e.message, at = m.length - name.length;
        Debug.message("> " + forms[i][0] + ": " + (at > 0 && m.substring(at) == name ? m.substring(0, at) + "NAME" : m));
    }
}
["small"].save(d + "small.dat");
Debug.message("> " + [].load(d + "small.dat")[0]);
System.terminate(0);'
mkdir -p "$root/fsize/data"
printf 'var s = "%s";\n' "$(head -c 200000 /dev/zero | tr '\0' x)" > "$root/fsize/data/long.vex"
head -c 3000 /dev/urandom > "$root/fsize/data/old.dat"
cp "$root/fsize/data/old.dat" "$root/old.dat"
game fsize "$big" prlimit --fsize=102400 --
e=書き込みエラーが発生しました
said fsize "lines: $e : NAME|array: $e : NAME|dictionary: $e : NAME|binary: $e : NAME|compiled: $e : NAME|small|"
cmp -s "$root/old.dat" "$root/fsize/data/old.dat" || fail "fsize: the earlier save was changed"
no_saves_left fsize

# vexrun the same, and an image compiled past the limit
mkdir -p "$root/vexrun"
head -c 3000 /dev/urandom > "$root/vexrun/old.dat"
cp "$root/vexrun/old.dat" "$root/vexrun/kept.dat"
printf 'var big = []; for (var i = 0; i < 20000; i++) big.add("line " + i);\ntry { big.save("old.dat"); print("saved"); } catch (e) { print("refused"); }\nprint("went on");\n' \
  > "$root/vexrun/s.vex"
(cd "$root/vexrun" && prlimit --fsize=102400 -- "$vexrun" s.vex) > "$root/vexrun/out" 2> "$root/vexrun/err"
got=$?
[ "$got" = 0 ] && [ "$(tr '\n' '|' < "$root/vexrun/out")" = "refused|went on|" ] ||
  fail "vexrun's save past the limit: status $got: $(cat "$root/vexrun/out" "$root/vexrun/err")"
printf 'var s = "%s";\n' "$(head -c 200000 /dev/zero | tr '\0' x)" > "$root/vexrun/big.vex"
(cd "$root/vexrun" && prlimit --fsize=102400 -- "$vexrun" -c old.dat big.vex) > "$root/vexrun/out" 2> "$root/vexrun/err"
got=$?
[ "$got" = 2 ] && grep -q '^vexrun: cannot write old.dat$' "$root/vexrun/err" ||
  fail "vexrun's image past the limit: status $got: $(cat "$root/vexrun/err")"
cmp -s "$root/vexrun/old.dat" "$root/vexrun/kept.dat" || fail "vexrun: the earlier file was changed"
[ "$(ls -A "$root/vexrun" | tr '\n' ' ')" = "big.vex err kept.dat old.dat out s.vex " ] ||
  fail "vexrun: left beside the file: $(ls -A "$root/vexrun")"

[ "$fails" = 0 ] && echo "sandbox games: all passed"
exit "$fails"
