#!/usr/bin/env bash
# A game where fontconfig finds no font at all (its only folder empty): text measures 0 and draws
# nothing, and the log says once that no font face could be found, however often text is drawn.
# Usage: no_fonts_game.sh WYFR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/console_log.sh"
. "$here/../support/xvfb.sh"
wyfr=$1
clean_on_exit
quiet_game_runs
export SDL_VIDEODRIVER=dummy
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$root/fonts" "$root/game"
cat > "$root/fonts.conf" << EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$root/fonts</dir><cachedir>$root/cache</cachedir></fontconfig>
EOF
cat > "$root/game/startup.vex" << 'EOF'
var w = new Window(), l = new Layer(w, null);
l.setSize(200, 50);
Debug.message("faces " + l.font.getList(0).count);
Debug.message("width " + l.font.getTextWidth("Hello"));
l.drawText(0, 0, "Hello", 0xffffff);
l.font.height = 30;
l.font.bold = true;
l.drawText(0, 0, "again", 0xffffff);
Debug.message("width " + l.font.getTextWidth("again"));
System.terminate();
EOF
FONTCONFIG_FILE="$root/fonts.conf" timeout -k 5 120 "$wyfr" -datapath="$root/data" -forcelog "$root/game" \
  > "$root/out" 2>&1
status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$root/out")"
console_lines "$root/data" "$root/lines"
for line in "faces 0" "width 0"; do
  grep -qFx "$line" "$root/lines" || fail "no \"$line\" in the log"
done
count=$(grep -cFx "(info) No font face could be found: text is not drawn." "$root/lines")
[ "$count" = 1 ] || fail "no font face said $count times: $(cat "$root/lines")"

[ "$fails" = 0 ] && echo "no fonts: passed"
exit "$fails"
