#!/bin/sh
# run-fuzzer.sh FUZZER WORKDIR SECONDS [SEED_DIR...] [-- LIBFUZZER_OPTIONS...]
# Fuzzes for SECONDS from the seed directories. New inputs are kept in
# WORKDIR/corpus, crash reproducers in WORKDIR/artifacts/. The dictionary
# console.dict beside this script gives the mutator the language's tokens.
set -e
fuzzer=$1 work=$2 seconds=$3
shift 3
seeds=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do seeds="$seeds $1"; shift; done
[ "$1" = "--" ] && shift
mkdir -p "$work/corpus" "$work/artifacts"
# shellcheck disable=SC2086
exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -dict="$(dirname "$0")/console.dict" \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" $seeds
