#!/usr/bin/env bash
# Runs without /proc (a sandbox with an empty /proc, as some containers set up): the engine still finds
# its executable (the file the system ran, or the name it was started by through PATH), so the
# executable's names, the plug-ins beside it, the data folder beside it, a game appended to it and the
# option dialog all work; a save still follows the umask; and an executable removed while it runs
# keeps the name it was found by at start.
# Usage: no_proc.sh WYFR VORBIS_PLUGIN
set -u
wyfr=$1 vorbis=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/../support/console_log.sh"

# sandbox COMMAND...: runs the command with /proc hidden, the test's folder writable, in $root/elsewhere.
# Only the files the checked build's sanitizers read (the mappings, the environment, the threads) are
# reached, through a mount of their own; nothing the engine reads is there.
mkdir -p "$root/elsewhere" "$root/tmp"
export TMPDIR=$root/tmp
real=/mnt/wyfr-real-proc
hidden=(--ro-bind / / --dev /dev --bind "$root" "$root" --unshare-pid --tmpfs /mnt --proc "$real" --tmpfs /proc
        --dir /proc/self --chdir "$root/elsewhere")
for f in maps environ task; do hidden+=(--symlink "$real/self/$f" "/proc/self/$f"); done
for pid in $(seq 1 9); do hidden+=(--symlink "$real/$pid" "/proc/$pid"); done
sandbox() { timeout 120 bwrap "${hidden[@]}" "$@"; }
if ! sandbox sh -c '! test -e /proc/self/exe && ! test -e /proc/self/status'; then
  echo "SKIPPED: bwrap cannot make a sandbox here"
  exit 0
fi

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# the executable in a folder of its own, with the plug-in beside it
mkdir -p "$root/bin/plugin" "$root/game"
ln "$wyfr" "$root/bin/wyfr" 2> /dev/null || cp "$wyfr" "$root/bin/wyfr"
cp "$vorbis" "$root/bin/plugin/vorbis.qpm"
cat > "$root/game/startup.vex" << 'EOF'
["saved"].save(System.dataPath + "saved.txt");
Debug.message("path=" + System.exePath);
Debug.message("name=" + System.exeName);
EOF

# run NAME COMMAND...: runs the command in the sandbox under umask 077; $got is its status and
# $root/NAME.lines what it logged into its data folder (-datapath=$root/NAME, or the one it printed).
run() {
  local name=$1
  shift
  sandbox sh -c 'umask 077; exec "$@"' sh "$@" > "$root/$name.out" 2> "$root/$name.err"
  got=$?
  console_lines "${DATA:-$root/$name}" "$root/$name.lines"
}
# expect NAME STATUS PATTERN...: the status, then lines matching each extended regular expression.
expect() {
  local name=$1 want=$2 line
  shift 2
  [ "$got" = "$want" ] || { fail "$name: status $got, not $want"; cat "$root/$name.err"; return; }
  for line in "$@"; do
    grep -qEx -- "$line" "$root/$name.lines" || { fail "$name: no line \"$line\""; cat "$root/$name.lines"; }
  done
}

# Started by its path: the executable's names, the plug-in beside it, a save under the umask.
run bypath "$root/bin/wyfr" -datapath="$root/bypath" -forcelog=yes "$root/game"
expect bypath 0 "path=file://\..*/bin/" "name=file://\..*/bin/wyfr" "\(info\) Loading vorbis\.qpm"
mode=$(stat -c %a "$root/bypath/saved.txt" 2> /dev/null)
[ "$mode" = 600 ] || fail "bypath: a save under umask 077 has mode ${mode:-(none)}, not 600"

# Started by name through PATH without -datapath: the data folder beside the executable.
DATA=$root/bin/savedata run bypathname env PATH="$root/bin:/usr/bin:/bin" wyfr -forcelog=yes "$root/game"
expect bypathname 0 "name=file://\..*/bin/wyfr"
[ -f "$root/bin/savedata/saved.txt" ] || fail "bypathname: nothing saved beside the executable"

# A game appended to the executable runs from it.
mkdir -p "$root/one"
printf '{"out": "%s", "prefix_file": "%s", "align": 16, "members": [{"name": "startup.vex", "text": "Debug.message(\\"from appended\\");"}]}' \
  "$root/one/game" "$wyfr" | python3 "$(dirname "$0")/../data/qb8/qb8_writer.py" - > /dev/null
chmod +x "$root/one/game"
run appended "$root/one/game" -datapath="$root/appended" -forcelog=yes
expect appended 0 "from appended"

# The option dialog (nobody to show it to: it ends at once).
run userconf "$root/bin/wyfr" -datapath="$root/userconf" -forcelog=yes -userconf
expect userconf 0
# (the sanitizers warn that they cannot name the executable: not the engine's)
grep -v '^==[0-9]*==WARNING: reading executable name' "$root/userconf.err" | grep -q . && { fail "userconf: standard error:"; cat "$root/userconf.err"; }

# An executable removed while it runs: its name is the one found at start.
mkdir -p "$root/gone"
ln "$wyfr" "$root/gone/wyfr" 2> /dev/null || cp "$wyfr" "$root/gone/wyfr"
cat > "$root/game/startup.vex" << EOF
System.system("rm -f '$root/gone/wyfr'");
try { Debug.message("name=" + System.exeName); } catch (e) { Debug.message("error=" + e.message); }
EOF
run gone "$root/gone/wyfr" -datapath="$root/gone" -forcelog=yes "$root/game"
expect gone 0 "name=file://\..*/gone/wyfr"

[ "$fails" = 0 ] && echo "no proc: all passed"
exit "$fails"
