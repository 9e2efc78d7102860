#!/usr/bin/env bash
# A plug-in in an archive where the run's surroundings refuse it says why: a temporary folder on a file
# system mounted noexec (in a private mount namespace) is named with the loader's reason and TMPDIR; an
# archive that cannot be opened for want of descriptors (prlimit --nofile) names the system's reason.
# The same module from an executable temporary folder loads. Skipped (with a note) where no mount
# namespace can be made; the descriptor limit only on a build without the sanitizers (their checks of an
# object's type need a descriptor of their own, and end the run without one).
# Usage: archived_plugin_limits.sh WYFR DOUBLES
set -u
wyfr=$1 doubles=$2
here=$(dirname "$0")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$here/../support/console_log.sh"

mkdir -p "$root/game" "$root/tmp" "$root/noexec" "$root/probe"
printf 'System.terminate(0);\n' > "$root/probe/startup.vex"
printf '{"out": "%s", "members": [{"name": "arch.qpm", "hex": "%s"}]}' "$root/game/pl.qb8" \
  "$(od -An -v -tx1 "$doubles/plain.qpm" | tr -d ' \n')" | python3 "$here/../data/qb8/qb8_writer.py" - > /dev/null
cat > "$root/game/startup.vex" << 'EOF'
try { Plugins.link("pl.qb8>arch.qpm"); Debug.message("linked [" + Plugins.getList().join(",") + "]"); }
catch (e) { Debug.message("link: " + e.message); }
EOF

# expect NAME PATTERN: status 0 and a logged line matching the extended regular expression
expect() {
  [ "$got" = 0 ] || { fail "$1: status $got"; cat "$root/$1.out"; return; }
  grep -qEx -- "$2" "$root/$1.lines" || { fail "$1: no line \"$2\""; cat "$root/$1.lines"; }
}

run_logged executable env TMPDIR="$root/tmp"
expect executable 'linked \[(.*,)?pl\.qb8>arch\.qpm\]'

# a tmpfs mounted noexec, in a mount namespace of the run's own
if unshare -m sh -c 'mount -t tmpfs -o noexec,mode=1777 tmpfs "$1"' sh "$root/noexec" 2> /dev/null; then
  run_logged refused unshare -m sh -c 'd=$1 && shift && mount -t tmpfs -o noexec,mode=1777 tmpfs "$d" && exec env TMPDIR="$d" "$@"' \
    sh "$root/noexec"
  expect refused "link: プラグイン pl\.qb8>arch\.qpm を読み込めません : .*arch\.qpm: failed to map segment from shared object \(a plug-in in an archive is loaded from a copy in the temporary folder $root/noexec/, where this system runs no programs: name a folder that may run them with TMPDIR\)"
else
  echo "SKIPPED: the noexec case (no mount namespace can be made here)"
fi

# so few descriptors that the archive cannot be opened once the run has its own
bash -c 'ulimit -v 1000000 && exec "$@"' sh "$wyfr" -datapath="$root/probe" "$root/probe" > /dev/null 2>&1 &
if ! wait $! 2> /dev/null; then
  echo "SKIPPED: the descriptor limit (a build with the sanitizers)"
elif ! command -v prlimit > /dev/null; then
  echo "SKIPPED: the descriptor limit (no prlimit)"
else
  for limit in $(seq 8 40); do
    run_logged nofile env TMPDIR="$root/tmp" prlimit --nofile="$limit" --
    grep -q '^link: ' "$root/nofile.lines" && break
  done
  expect nofile "link: ストレージ .*pl\.qb8 を開くことができません : Too many open files"
fi

[ "$fails" = 0 ] && echo "archived plug-in limits: all passed"
exit "$fails"
