#!/usr/bin/env bash
# System.createAppLock is one lock per user and name, whatever the game's data folder or its environment:
# while a game holds it, a second copy run with another -datapath gets 0 (and the holder itself 0 for the
# same name again); once the holder has ended, the next copy gets 1. The holder and the second copy are
# started one with XDG_RUNTIME_DIR naming a private folder of the test's own, one without it, both
# ways round; the lock file lies in the folder chosen from the user alone (/run/user/UID when it is the
# user's own, else a folder of the user's own in /tmp), never in XDG_RUNTIME_DIR.
# Usage: app_lock_games.sh WYFR
set -u
wyfr=$1 root=$(mktemp -d)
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

[ "$fails" = 0 ] && echo "app lock games: all passed"
exit "$fails"
