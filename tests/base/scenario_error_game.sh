#!/usr/bin/env bash
# Errors of the expressions in a scenario, in game runs of wyfr: the startup script reads s.txt with a
# ROQParser, and the expression on its third line fails. Uncaught, the report in the log and the
# message box (standard error when headless) name the scenario and line after the message, and not
# "line 1" of the expression text; caught, the message names them too.
# Usage: scenario_error_game.sh WYFR
set -u
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fails=0
fail() { echo "$1"; fails=$((fails + 1)); }

raised="スクリプトで例外が発生しました"
while IFS='|' read -r name mode scenario want; do
  mkdir -p "$root/$name/game" "$root/$name/data"
  printf '%b' "$scenario" > "$root/$name/game/s.txt"
  read_tags='while (r.getNextTag() !== void);'
  [ "$mode" = caught ] && read_tags="try { $read_tags } catch (e) { Debug.message(\"caught: \" + e.message); }"
  cat > "$root/$name/game/startup.vex" <<VEX
function broken() { var o = null; return o.member; }
var r = new ROQParser();
r.debugLevel = 0;
r.loadScenario("s.txt");
$read_tags
VEX
  timeout 60 "$wyfr" -datapath="$root/$name/data" -forcelog=yes "$root/$name/game" \
    > "$root/$name/out" 2> "$root/$name/err"
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
  if [ "$mode" = caught ]; then
    [ "$got" = 0 ] || fail "$name: exit status $got, expected 0"
    grep -qFx -- "caught: $want" "$root/$name/lines" || { fail "$name: the log lacks \"caught: $want\""; cat "$root/$name/lines"; }
  else
    [ "$got" = 1 ] || fail "$name: exit status $got, expected 1"
    grep -A1 -Fx -- "$raised" "$root/$name/lines" | grep -qFx -- "$want" ||
      { fail "$name: the log lacks the report \"$want\""; cat "$root/$name/lines"; }
    grep -qF -- "$want" "$root/$name/err" || fail "$name: the message box does not say \"$want\""
  fi
  grep -qF " at line 1" "$root/$name/lines" "$root/$name/err" && fail "$name: \"line 1\" of the expression is named"
done <<'CASES'
if|uncaught|a\nb\n[if exp="nosuch.member > 1"]x[endif]|メンバ "nosuch" が見つかりません at s.txt(3)
elsif|uncaught|a\n[if exp=0]\n[elsif exp="nosuch.x"]x[endif]|メンバ "nosuch" が見つかりません at s.txt(3)
attribute|uncaught|a\nb\n[pos x=&nosuch.x]|メンバ "nosuch" が見つかりません at s.txt(3)
syntax|uncaught|a\nb\n[if exp="1 +"]x[endif]|文法エラーです(syntax error) at s.txt(3)
function|uncaught|a\nb\n[if exp="broken()"]x[endif]|null オブジェクトにアクセスしようとしました at s.txt(3) at startup.vex line 1
if_caught|caught|a\nb\n[if exp="nosuch.member > 1"]x[endif]|メンバ "nosuch" が見つかりません at s.txt(3)
function_caught|caught|a\nb\n[pos x=&broken()]|null オブジェクトにアクセスしようとしました at s.txt(3)
CASES

[ "$fails" = 0 ] && echo "scenario error game: all passed"
exit "$fails"
