#!/bin/sh
# Runs a fuzz target for a bounded time from the seeds it writes itself.
# fuzz_smoke.sh FUZZER SECONDS MAX_LEN WORK_DIR [DICTIONARY]
set -eu
fuzzer=$1
seconds=$2
maxlen=$3
work=$4
dict=${5:-}
rm -rf "$work"
mkdir -p "$work/seeds" "$work/found"
KD_FUZZ_SEEDS="$work/seeds" "$fuzzer" >/dev/null
set -- -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -artifact_prefix="$work/"
[ -n "$dict" ] && set -- "$@" -dict="$dict"
exec "$fuzzer" "$@" "$work/found" "$work/seeds"
