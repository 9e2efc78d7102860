#!/bin/sh
# corpus_pass.sh FUZZER CORPUS WORK RUNS: replays every input of the seed corpus, then makes RUNS more
# inputs by mutation from seed 1. New inputs and crash reproducers go to a fresh WORK folder, never
# into the seed corpus. A dictionary beside the fuzzer's source (fuzz_<name>.dict) is used when present.
set -eu
fuzzer=$1 corpus=$2 work=$3 runs=$4
dict="$(dirname "$0")/$(basename "$fuzzer").dict"
rm -rf "$work"
mkdir -p "$work/new"
seeds=$(find "$corpus" -type f | wc -l)
set -- -seed=1 -runs=$((seeds + runs)) -timeout=30 -artifact_prefix="$work/" -print_final_stats=1
[ -f "$dict" ] && set -- "$@" -dict="$dict"
exec "$fuzzer" "$@" "$work/new" "$corpus"
