#!/usr/bin/env bash
# The option dialog (-userconf, without a display) when the temporary folder is full: the copy of the
# executable that answers cannot write the option description; the run says so in one message naming
# the folder, and fails. The folder is a small tmpfs in a mount namespace of the test's own (skipped,
# passing with a note, where that is not permitted).
# Usage: option_exchange_full.sh WYFR
set -u
wyfr=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$root/full"
if ! unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$1"' sh "$root/full" 2> /dev/null; then
  echo "SKIPPED: no mount namespace with a tmpfs here"
  exit 0
fi
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
  head -c 1M /dev/zero > "$1/filler" 2> /dev/null
  TMPDIR=$1 timeout 120 "$2" -datapath="$3" -userconf' sh "$root/full" "$wyfr" "$root/data" > "$root/out" 2> "$root/err"
status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
# the sanitizers' note on a run started by its own name is no message of the run's
grep -v '^==[0-9]*==WARNING: ' "$root/err" | grep . > "$root/said"
[ "$(wc -l < "$root/said")" = 1 ] || fail "not one message"
grep -qF "no room is left in $root/full/wyfrot-" "$root/said" || fail "the message does not name the full folder"
[ "$fails" = 0 ] || { echo "standard error:"; cat "$root/err"; }
[ "$fails" = 0 ] && echo "option exchange with a full temporary folder: passed"
exit "$fails"
