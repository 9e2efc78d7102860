#!/usr/bin/env bash
# A data folder the run cannot write in, for another user (root makes the folders, setpriv runs the game
# as a user of its own): one that is there already is refused at start as one that cannot be made is,
# with status 1 and the system's reason; one that becomes unwritable during the run leaves the
# developer windows' profile unsaved, and the run ends as it would (never an abort).
# Usage: data_folder_user.sh WYFR
set -u
wyfr=$1
[ "$(id -u)" = 0 ] && command -v setpriv > /dev/null || { echo "SKIPPED: needs root and setpriv"; exit 0; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
user=4242
if ! setpriv --reuid=$user --regid=$user --clear-groups test -x "$wyfr" 2> /dev/null; then
  echo "SKIPPED: the program cannot be run as user $user"
  exit 0
fi
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# as_user DATA SCRIPT: runs a game of that startup.vex as the user; $got is its status.
as_user() {
  mkdir -p "$root/game"
  printf '%s' "$2" > "$root/game/startup.vex"
  (cd "$root" && timeout 120 setpriv --reuid=$user --regid=$user --clear-groups "$wyfr" -datapath="$1" "$root/game") \
    > "$root/out" 2> "$root/err"
  got=$?
}

# cases: the data folder, how it is made (by root as it is, or its parent by root), the reason said
for made in folder parent; do
  case $made in
    folder) data=$root/rootdata; mkdir -p "$data" ;;
    parent) data=$root/rootparent/data; mkdir -p "$root/rootparent" ;;
  esac
  as_user "$data" 'Debug.console.visible = true; Debug.message("ran"); System.terminate(0);'
  [ "$got" = 1 ] || fail "$made: status $got, not 1"
  grep -qF "wyfr: Cannot use the data folder: $data/ (Permission denied); " "$root/err" && grep -q -- '-datapath' "$root/err" ||
    { fail "$made: standard error:"; cat "$root/err"; }
  grep -q '^ran$\|terminate called' "$root/err" && fail "$made: the game ran or aborted"
done

# The user's own folder, made unwritable by the game itself once the run has started: the profile's
# write at the end fails, and the run still ends with the game's status.
mkdir "$root/userdata"
chown $user:$user "$root/userdata"
as_user "$root/userdata" "Debug.console.visible = true; System.system(\"chmod a-w '$root/userdata'\"); System.terminate(0);"
[ "$got" = 0 ] || { fail "made unwritable: status $got, not 0"; tail -5 "$root/err"; }
grep -q 'terminate called' "$root/err" && fail "made unwritable: aborted"

[ "$fails" = 0 ] && echo "data folder user: all passed"
exit "$fails"
