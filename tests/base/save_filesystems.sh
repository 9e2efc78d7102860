#!/usr/bin/env bash
# Saves on file systems of other kinds, made by a preloaded shim (tests/support/modules/fs_quirks.c)
# and, as root where loop devices work, by a loop-mounted ext4 of whole-second times:
# - whole-second file times: a file the run just saved is found at once, in a folder whose name has a
#   capital (found through a scan of the folder above);
# - a new data folder whose name has a capital, in a folder whose time an attribute cache keeps as it
#   was: the game's log and saves go into the folder named;
# - no modes (fchmod and fchown answer ENOSYS, EPERM or ENOTSUP): saves go through, new or over a file;
# - a network file system while another run renames over the target (access and stat answer ESTALE
#   now and then): saves go through, and a file the user may not write is still refused;
# - a full disk (writes, or the sync at the end, answer ENOSPC): the error names the file, and the old
#   file stays whole.
# Usage: save_filesystems.sh VEXRUN SHIM WYFR
set -u
vexrun=$1 shim=$2 wyfr=$3 root=$(mktemp -d)
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$mounted" 2> /dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
cd "$root"

# saves then looks, six rounds in a row (most fall in one second); every line is to end with 1
cat > lookups.vex << 'EOF'
for (var r = 0; r < 6; r++) {
    ["b"].save("Saves/b" + r + ".dat");
    var before = Storages.isExistentStorage("Saves/a" + r + ".dat");
    ["a"].save("Saves/a" + r + ".dat");
    print("round " + r + " saved " + (before == 0 && Storages.isExistentStorage("Saves/a" + r + ".dat") ? 1 : 0));
}
EOF
# lookups FOLDER [ENV...]: runs lookups.vex in FOLDER (its own Saves made there first)
lookups() {
  local folder=$1
  shift
  mkdir -p "$folder/Saves" && cp lookups.vex "$folder/"
  (cd "$folder" && env "$@" "$vexrun" lookups.vex) > out 2> err || fail "the lookups in $folder ended with $?: $(cat out)"
  local wrong
  wrong=$(grep -v ' 1$' out)
  [ -z "$wrong" ] || fail "the lookups in $folder ($*): $wrong"
}
lookups "$root/Shim" LD_PRELOAD="$shim" FS_QUIRKS_WHOLE_SECONDS=1

if [ "$(id -u)" != 0 ] || ! command -v mkfs.ext4 > /dev/null; then
  echo "SKIPPED the loop-mounted ext4: not root, or no mkfs.ext4"
else
  truncate -s 16M ext4.img && mkfs.ext4 -q -I 128 ext4.img > /dev/null 2>&1 && mkdir Ext4 &&
    mount -o loop ext4.img Ext4 2> mount.err && mounted=$root/Ext4
  if [ -z "$mounted" ]; then
    echo "SKIPPED the loop-mounted ext4: no loop device ($(cat mount.err 2> /dev/null))"
  else
    lookups "$root/Ext4/Game"
  fi
fi

mkdir -p game Par && printf '["x"].save(System.dataPath + "save.dat");\nSystem.terminate(0);\n' > game/startup.vex
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD=$shim FS_QUIRKS_CACHED_TIMES=/Par \
  "$wyfr" -datapath="$root/Par/MyData" -forcelog=yes game > out 2> err || fail "the game with a new data folder: $(cat err)"
[ "$(ls -A Par | tr '\n' ' ')" = "MyData " ] || fail "the new data folder MyData: $(ls -AR Par)"
for file in save.dat wyfr.console.log wyenvprf.wep; do
  [ -f "Par/MyData/$file" ] || fail "no $file in the new data folder MyData: $(ls -AR Par)"
done

# saves FOLDER SCRIPT [ENV...]: runs the script (a text) in FOLDER under the shim, its output in out
saves() {
  local folder=$1 script=$2
  shift 2
  mkdir -p "$folder" && printf '%s\n' "$script" > "$folder/s.vex"
  (cd "$folder" && env LD_PRELOAD="$shim" "$@" "$vexrun" s.vex) > out 2> err
}

# no modes: new files and files replaced (mode 0600 kept where the file system can keep it)
for error in ENOSYS EPERM ENOTSUP; do
  mkdir -p "modes$error" && echo old > "modes$error/old.dat" && chmod 0600 "modes$error/old.dat"
  saves "modes$error" '["new"].save("new.dat"); ["replaced"].save("old.dat"); print("saved");' \
    FS_QUIRKS_NO_MODES=$error
  [ "$(cat out)" = saved ] || fail "saves where modes answer $error: $(cat out)"
  [ "$(iconv -f UTF-16 -t UTF-8 "modes$error/old.dat" | tr -d '\r\n')" = replaced ] ||
    fail "the file saved over where modes answer $error holds: $(cat "modes$error/old.dat")"
  [ -z "$(ls -A "modes$error" | grep wyfr)" ] || fail "temporary files left: $(ls -A "modes$error")"
done

# names that go stale now and then
mkdir -p stale/shared && echo old > stale/shared/shared.dat && echo kept > stale/shared/locked.dat &&
  chmod 0444 stale/shared/locked.dat
saves stale 'var failed = 0;
for (var i = 0; i < 40; i++) {
    try { ["save " + i].save("shared/shared.dat"); } catch (e) { if (failed++ == 0) print(e.message); }
}
print("failed " + failed + " of 40");
try { ["x"].save("shared/locked.dat"); print("saved over a locked file"); } catch (e) { print(e.message); }' \
  FS_QUIRKS_STALE=/shared/
[ "$(head -n 1 out)" = "failed 0 of 40" ] || fail "saves onto a name going stale: $(cat out)"
grep -q 'shared/locked.dat を開くことができません$' out || fail "the file that may not be written: $(cat out)"
[ "$(cat stale/shared/locked.dat)" = kept ] || fail "the file that may not be written was changed"

# a full disk: small and large saves (the large one fails while written), a script compiled into a
# large image, and a failing sync
mkdir -p full/data
printf 'var s = "%s";\n' "$(head -c 100000 /dev/zero | tr '\0' x)" > full/big.vex
for quirk in FS_QUIRKS_FULL FS_QUIRKS_FULL_AT_SYNC; do
  echo old > full/data/a.dat
  saves full 'var big = []; for (var i = 0; i < 20000; i++) big.add("line " + i);
var name = Storages.getFullPath("data/a.dat");
var saves = [function { ["small"].save("data/a.dat"); }, function { big.save("data/a.dat"); },
             function { Scripts.compileStorage("big.vex", "data/a.dat"); }];
for (var k = 0; k < saves.count; k++) {
    try { saves[k](); print("saved"); } catch (e) {
        var m = e.message, at = m.length - name.length;
        print(at > 0 && m.substring(at) == name ? m.substring(0, at) + "NAME" : m);
    }
}' "$quirk=/data/"
  if [ "$quirk" = FS_QUIRKS_FULL ]; then expected=書き込みエラーが発生しました; else expected=書き込みエラーです; fi
  [ "$(cat out | tr '\n' '|')" = "$expected : NAME|$expected : NAME|$expected : NAME|" ] ||
    fail "saves on a full disk ($quirk): $(cat out)"
  [ "$(cat full/data/a.dat)" = old ] || fail "the old file after a failed save ($quirk): $(cat full/data/a.dat)"
  [ "$(ls -A full/data)" = a.dat ] || fail "the folder after failed saves ($quirk): $(ls -A full/data)"
done

[ "$fails" = 0 ] && echo "saves on other file systems: all passed"
exit "$fails"
