#!/bin/sh
# run-fuzzer.sh FUZZER WORKDIR SECONDS [SEED_DIR...] [-- LIBFUZZER_OPTIONS...]
# Fuzzes for SECONDS from the seed directories. New inputs are kept in
# WORKDIR/corpus, crash reproducers in WORKDIR/artifacts/. A dictionary
# beside this script named after the target (console.dict for
# console_fuzzer) gives the mutator the input language's tokens.
set -e
fuzzer=$1 work=$2 seconds=$3
shift 3
seeds=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do seeds="$seeds $1"; shift; done
[ "$1" = "--" ] && shift
mkdir -p "$work/corpus" "$work/artifacts"
dict="$(dirname "$0")/$(basename "$fuzzer" _fuzzer).dict"
dict_option=""
[ -f "$dict" ] && dict_option="-dict=$dict"
# shellcheck disable=SC2086
exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 $dict_option \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" $seeds
