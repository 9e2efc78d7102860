#!/usr/bin/env bash
# Runs the tests of a GoogleTest program that need a real X server on one Xvfb of their own. Skipped
# (passes with a note) when Xvfb, xdotool or xwininfo is missing or the server cannot start. SWITCH is
# the variable the tests look for before they run at all.
# Usage: gtest_x11.sh TESTS SCREEN FILTER SWITCH   (SCREEN as WxHxD)
set -u
tests=$1 screen=$2 filter=$3 switch=$4
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
root=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$root"
}
trap cleanup EXIT

. "$(dirname "$0")/xvfb.sh"
start_xvfb "$root" "$screen" || { echo "SKIPPED: Xvfb did not start"; exit 0; }
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$switch"=1
# X libraries that SDL loads and unloads keep small blocks whose stacks cannot be read back once they
# are gone; leaks are the dummy-driver runs' business, this run checks behaviour only
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$tests" --gtest_filter="$filter"
