#!/usr/bin/env bash
# System.createAppLock is one lock per user and name, whatever the game's data folder: while a game holds
# it, a second copy run with another -datapath gets 0 (and the holder itself 0 for the same name again);
# once the holder has ended, the next copy gets 1. Once with XDG_RUNTIME_DIR naming a folder of the
# test's own, where the lock file must be, once without it (a folder of the user's own in /tmp).
# Usage: app_lock_games.sh WYFR
set -u
wyfr=$1 root=$(mktemp -d)
name="applock-test-$$-$RANDOM"
trap 'rm -rf "$root"; rm -f "/tmp/wyfr-$(id -u)/wyfr-$name.lock"' EXIT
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

# each_way WAY: a holder whose peer is a copy with another data folder, then a copy after the holder
each_way() {
  local way=$root/$1
  mkdir -p "$way"
  printf '#!/bin/sh\nexec "%s" -datapath="%s" -forcelog=yes -lockname="%s" "%s" > /dev/null 2>&1\n' \
    "$wyfr" "$way/peer" "$name" "$root/game" > "$way/peer.sh"
  chmod +x "$way/peer.sh"
  run "$way/holder" -peer="$way/peer.sh"
  console_lines "$way/peer" "$way/peer.lines"
  logged "$way/holder" "lock 1"
  logged "$way/holder" "again 0"
  logged "$way/holder" "peer status 0"
  logged "$way/peer" "lock 0"
  run "$way/after"
  logged "$way/after" "lock 1"
}

mkdir -m 700 "$root/runtime"
environment=(XDG_RUNTIME_DIR="$root/runtime")
each_way runtime
[ -f "$root/runtime/wyfr-$name.lock" ] || fail "no lock file in XDG_RUNTIME_DIR"
environment=(-u XDG_RUNTIME_DIR)
each_way tmp
[ -f "/tmp/wyfr-$(id -u)/wyfr-$name.lock" ] || fail "no lock file in /tmp/wyfr-$(id -u)"

[ "$fails" = 0 ] && echo "app lock games: all passed"
exit "$fails"
