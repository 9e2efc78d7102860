#!/usr/bin/env bash
# "-userconf" on a real X server (Xvfb): a copy of wyfr in a temporary folder shows the configuration
# dialog; Enter confirms it and the user configuration file is there with its header (the run, waiting
# on its "saved" message box, is ended by the script). The file goes where a run with the same options
# reads it: the data folder beside the executable, or the one -datapath names (and nothing beside the
# executable then). Skipped (passes with a note) when Xvfb or xdotool is missing or the server cannot
# start. Usage: userconf_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb xdotool
wyfr=$1
clean_on_exit
start_game_display "$root" 800x600x24
cp "$wyfr" "$root/game"

# waits up to 60 s for a shown window of the run and gives it the keyboard; false when none comes
focus() {
  local id
  for _ in $(seq 1 600); do
    id=$(xdotool search --onlyvisible --pid "$game" 2> /dev/null | head -1)
    [ -n "$id" ] && break
    kill -0 "$game" 2> /dev/null || return 1
    sleep 0.1
  done
  [ -n "$id" ] || return 1
  xdotool windowfocus "$id" 2> /dev/null
  sleep 0.5
}

# cases: the data folder the file is expected in|the options
while IFS='|' read -r folder options; do
  "$root/game" $options -userconf > "$root/out" 2>&1 &
  game=$!
  focus || { echo "FAIL: no dialog ($options)"; cat "$root/out"; exit 1; }
  # Enter until the file is there: the first keys may come before the dialog has the focus
  for _ in $(seq 1 120); do
    [ -f "$folder/game.cfu" ] && break
    focus > /dev/null
    xdotool key Return
    sleep 0.5
  done
  [ -f "$folder/game.cfu" ] || { echo "FAIL: no user configuration file in $folder ($options)"; cat "$root/out"; exit 1; }
  head -c 1 "$folder/game.cfu" | grep -q ';' || { echo "FAIL: no header ($options)"; exit 1; }
  kill "$game" 2> /dev/null
  wait "$game" 2> /dev/null
  game=
  [ "$folder" = "$root/savedata" ] && rm -rf "$root/savedata"
  [ -e "$root/savedata" ] && { echo "FAIL: $options made $(ls -A "$root/savedata" | tr '\n' ' ')beside the executable"; exit 1; }
done << EOF
$root/savedata|
$root/chosen|-datapath=$root/chosen
EOF
echo "userconf under X: the file was written where the run reads it"
