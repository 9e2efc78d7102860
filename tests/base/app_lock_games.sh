#!/usr/bin/env bash
# System.createAppLock is one lock per user and name, whatever the game's data folder or its environment:
# while a game holds it, a second copy run with another -datapath gets 0 (and the holder itself 0 for the
# same name again); once the holder has ended, the next copy gets 1. The holder and the second copy are
# started one with XDG_RUNTIME_DIR naming a private folder of the test's own, one without it, both
# ways round; the lock file lies in the folder chosen from the user alone (/run/user/UID when it is the
# user's own, and always a folder of the user's own in /tmp), never in XDG_RUNTIME_DIR.
# As root, another user's copies also meet across a login and a logout (/run/user/UID made or removed
# while a holder runs). Where no lock can be made (a file system whose locks fail, a preloaded shim
# here), every copy gets 0 and the log says why.
# Usage: app_lock_games.sh WYFR NO_LOCKS_SHIM
set -u
wyfr=$1 no_locks=$2 root=$(mktemp -d)
name="applock-test-$$-$RANDOM"
uid=$(id -u)
locks=/tmp/wyfr-$uid
if [ -d "/run/user/$uid" ] && [ ! -L "/run/user/$uid" ] && [ -O "/run/user/$uid" ] &&
  [ -z "$(find "/run/user/$uid" -maxdepth 0 -perm /022)" ]; then
  locks=/run/user/$uid
fi
trap 'rm -rf "$root"; rm -f "$locks/wyfr-$name.lock"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/../support/console_log.sh"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$root/game"
cat > "$root/game/startup.vex" << 'EOF'
var name = System.getArgument("-lockname");
Debug.message("lock " + System.createAppLock(name));
Debug.message("again " + System.createAppLock(name));
var peer = System.getArgument("-peer");
if (peer !== void)
    Debug.message("peer status " + System.system(peer));
System.terminate(0);
EOF

# run DATA [OPTION...]: the game with its data folder DATA, in the environment changed by the array
# environment (arguments of env); its log lines in DATA.lines
run() {
  local data=$1
  shift
  env "${environment[@]}" timeout 60 "$wyfr" -datapath="$data" -forcelog=yes -lockname="$name" "$@" "$root/game" > /dev/null 2>&1 ||
    fail "$data: status $?"
  console_lines "$data" "$data.lines"
}
# logged DATA LINE: the run with data folder DATA logged LINE
logged() { grep -qFx -- "$2" "$1.lines" || { fail "$1: no \"$2\" in:"; cat "$1.lines"; }; }

# each_way WAY: a holder run in the environment holder_env whose peer, a copy with another data folder,
# runs in peer_env; then a copy after the holder, in peer_env
each_way() {
  local way=$root/$1
  mkdir -p "$way"
  {
    printf '#!/bin/sh\nexec env'
    printf ' %q' "${peer_env[@]}" "$wyfr" -datapath="$way/peer" -forcelog=yes -lockname="$name" "$root/game"
    printf ' > /dev/null 2>&1\n'
  } > "$way/peer.sh"
  chmod +x "$way/peer.sh"
  environment=("${holder_env[@]}")
  run "$way/holder" -peer="$way/peer.sh"
  console_lines "$way/peer" "$way/peer.lines"
  logged "$way/holder" "lock 1"
  logged "$way/holder" "again 0"
  logged "$way/holder" "peer status 0"
  logged "$way/peer" "lock 0"
  environment=("${peer_env[@]}")
  run "$way/after"
  logged "$way/after" "lock 1"
}

mkdir -m 700 "$root/runtime"
holder_env=(XDG_RUNTIME_DIR="$root/runtime") peer_env=(-u XDG_RUNTIME_DIR)
each_way desktop-first
holder_env=(-u XDG_RUNTIME_DIR) peer_env=(XDG_RUNTIME_DIR="$root/runtime")
each_way desktop-second
[ -f "$locks/wyfr-$name.lock" ] || fail "no lock file in $locks"
[ -z "$(ls "$root/runtime")" ] || fail "a lock file in XDG_RUNTIME_DIR: $(ls "$root/runtime")"

# no lock can be made: 0, and why in the log
environment=(LD_PRELOAD="$no_locks")
run "$root/nolocks"
logged "$root/nolocks" "lock 0"
grep -q "^(info) createAppLock: no lock could be made (cannot lock .*wyfr-$name.lock: No locks available)" \
  "$root/nolocks.lines" || fail "no reason logged for the lock that could not be made: $(cat "$root/nolocks.lines")"

# across a login and a logout: a holder of another user's started while /run/user/UID is missing (cron,
# before the login) and a copy started once it is there; then a holder started while it is there and a
# copy started once it is gone. The holder waits for the test to say go.
# As root too: while another user holds the user's folder in /tmp, no copy gets the lock.
user=23461 runtime=/run/user/23461
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED login and logout: not root"
elif [ -e "$runtime" ] || ! mkdir -p /run/user; then
  echo "SKIPPED login and logout: $runtime exists or /run/user cannot be made"
else
  chmod 755 "$root"
  chmod -R a+rX "$root/game"
  as_user() { setpriv --reuid=$user --regid=$user --clear-groups env -u XDG_RUNTIME_DIR "$@"; }
  # across WAY: a holder that has taken the lock, then change_runtime, then a copy
  across() {
    local way=$root/$1
    mkdir -p "$way/holder" "$way/copy"
    chown $user "$way/holder" "$way/copy"
    as_user timeout 120 "$wyfr" -datapath="$way/holder" -forcelog=yes -lockname="$name" \
      -peer="while [ ! -e '$way/go' ]; do sleep 0.1; done" "$root/game" > /dev/null 2>&1 &
    local holder=$!
    # (its log, not a look at the lock file: a look takes the lock for a moment)
    wait_logged "$way/holder" "again 0" $holder || fail "$1: the holder did not get as far as its lock"
    change_runtime
    as_user timeout 60 "$wyfr" -datapath="$way/copy" -forcelog=yes -lockname="$name" "$root/game" > /dev/null 2>&1 ||
      fail "$1: the copy's status $?"
    : > "$way/go"
    wait $holder || fail "$1: the holder's status $?"
    console_lines "$way/holder" "$way/holder.lines"
    console_lines "$way/copy" "$way/copy.lines"
    logged "$way/holder" "lock 1"
    logged "$way/copy" "lock 0"
  }
  trap 'rm -rf "$root" "$runtime"; rm -f "$locks/wyfr-$name.lock" "/tmp/wyfr-$user/wyfr-$name.lock"' EXIT
  change_runtime() { mkdir -m 700 "$runtime" && chown $user "$runtime"; }
  across login
  change_runtime() { rm -rf "$runtime"; }
  across logout

  # another user's folder in /tmp while /run/user/UID is there: a lock in the runtime folder alone would
  # be missed by a copy started after a logout once that folder is gone, so the run gets 0 and says why;
  # then, with both gone, a copy gets the lock
  user=23462 runtime=/run/user/23462 squatted=/tmp/wyfr-23462
  if [ -e "$runtime" ] || [ -e "$squatted" ]; then
    echo "SKIPPED another user's folder in /tmp: $runtime or $squatted exists"
  else
    trap 'rm -rf "$root" "$runtime" "$squatted"; rm -f "$locks/wyfr-$name.lock"' EXIT
    mkdir -m 700 "$runtime" "$squatted" && chown $user "$runtime"
    mkdir -p "$root/squatted/held" "$root/squatted/after"
    chown $user "$root/squatted/held" "$root/squatted/after"
    for way in held after; do
      as_user timeout 60 "$wyfr" -datapath="$root/squatted/$way" -forcelog=yes -lockname="$name" "$root/game" \
        > /dev/null 2>&1 || fail "squatted $way: status $?"
      console_lines "$root/squatted/$way" "$root/squatted/$way.lines"
      rm -rf "$runtime" "$squatted"
    done
    logged "$root/squatted/held" "lock 0"
    grep -qF "(info) createAppLock: $squatted is not a folder of the user's own" "$root/squatted/held.lines" ||
      fail "squatted: no reason logged: $(cat "$root/squatted/held.lines")"
    logged "$root/squatted/after" "lock 1"
  fi
fi

[ "$fails" = 0 ] && echo "app lock games: all passed"
exit "$fails"
