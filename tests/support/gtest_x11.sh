#!/usr/bin/env bash
# Runs the tests of a GoogleTest program that need a real X server on one Xvfb of their own. Skipped
# (passes with a note) when Xvfb, xdotool or xwininfo is missing or the server cannot start. SWITCH is
# the variable the tests look for before they run at all.
# Usage: gtest_x11.sh TESTS SCREEN FILTER SWITCH   (SCREEN as WxHxD)
set -u
tests=$1 screen=$2 filter=$3 switch=$4
. "$(dirname "$0")/xvfb.sh"
skip_without Xvfb xdotool xwininfo
clean_on_exit
# X libraries that SDL loads and unloads keep small blocks whose stacks cannot be read back once they
# are gone; leaks are the dummy-driver runs' business, this run checks behaviour only
start_game_display "$root" "$screen"
export "$switch"=1
"$tests" --gtest_filter="$filter"
