#!/usr/bin/env bash
# The executable replaced while the game runs (an upgrade writes the new file under another name and
# renames it into place) or removed, before the game first asks for its name: System.exeName is the
# path the run was started from, never the system's mark of a removed file, and names the file that
# is there now.
# Usage: exe_replaced.sh WYFR
set -u
wyfr=$1 root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/../support/console_log.sh"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

bin=$root/bin
mkdir -p "$bin" "$root/game"
name="name=file://.$(printf '%s' "$bin/wyfr" | tr 'A-Z' 'a-z')"
# cases: case|what the game does to its executable|whether a file is there after
while IFS='|' read -r case change exists; do
  cp "$wyfr" "$bin/wyfr"
  cat > "$root/game/startup.vex" << EOF
System.system("$change");
Debug.message("name=" + System.exeName);
Debug.message("exists=" + Storages.isExistentStorage(System.exeName));
EOF
  timeout 120 "$bin/wyfr" -datapath="$root/$case" -forcelog=yes "$root/game" > /dev/null 2> "$root/$case.err"
  status=$?
  console_lines "$root/$case" "$root/$case.lines"
  [ "$status" = 0 ] || { fail "$case: status $status"; cat "$root/$case.err"; }
  grep -qFx -- "$name" "$root/$case.lines" || { fail "$case: not \"$name\":"; grep '^name=' "$root/$case.lines"; }
  grep -qFx -- "exists=$exists" "$root/$case.lines" || { fail "$case: not exists=$exists:"; grep '^exists=' "$root/$case.lines"; }
done << EOF
replaced|cp '$bin/wyfr' '$bin/wyfr.new' && mv '$bin/wyfr.new' '$bin/wyfr'|1
removed|rm '$bin/wyfr'|0
EOF

[ "$fails" = 0 ] && echo "exe replaced: all passed"
exit "$fails"
