#!/usr/bin/env bash
# A second configure of a build tree changes none of the commands its build runs, so that the build after
# it compiles and links nothing: the release tree as scripts/run configures it and the checked tree as
# scripts/test does, each made afresh in a temporary folder (configured, not built).
# Usage: reconfigure.sh SOURCE_FOLDER
set -u
source=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0

# name|options of the first configure
trees=(
  "release|-DCMAKE_BUILD_TYPE=Release"
  "check|-DCMAKE_BUILD_TYPE=Debug -DWYFR_SANITIZE=ON -DWYFR_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
)

# configure NAME TIME [OPTION...]: configures the tree and writes its build commands to $root/NAME.TIME.
configure() {
  local name=$1 time=$2
  shift 2
  if ! cmake -S "$source" -B "$root/$name" "$@" > "$root/$name.log" 2>&1; then
    echo "$name: the $time configure failed"
    cat "$root/$name.log"
    return 1
  fi
  ninja -C "$root/$name" -t commands > "$root/$name.$time"
}

for tree in "${trees[@]}"; do
  name=${tree%%|*}
  read -ra options <<< "${tree#*|}"
  if ! configure "$name" first -G Ninja "${options[@]}" || ! configure "$name" second; then
    fails=$((fails + 1))
    continue
  fi
  if ! diff "$root/$name.first" "$root/$name.second" > "$root/$name.diff"; then
    echo "$name: the second configure changed $(grep -c '^<' "$root/$name.diff") build commands:"
    head -c 4000 "$root/$name.diff"
    fails=$((fails + 1))
  fi
done

[ "$fails" = 0 ] && echo "a second configure changed no build command"
exit "$fails"
