#!/usr/bin/env bash
# The watch window on a real X server (Xvfb): a mouse button held over its list (xdotool) pauses the
# automatic update. Skipped (passes with a note) when Xvfb or xdotool is missing or the server cannot
# start. Usage: watch_x11.sh CORE_TESTS
set -u
tests=$1
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
root=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$root"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$root" 800x600x24 || { echo "SKIPPED: Xvfb did not start"; exit 0; }
export SDL_AUDIODRIVER=dummy WYFR_WATCH_X11=1
# X libraries that SDL loads and unloads keep small blocks whose stacks cannot be read back once they
# are gone; leaks are the dummy-driver runs' business, this run checks behaviour only
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$tests" --gtest_filter='WatchFormX11Test.*'
