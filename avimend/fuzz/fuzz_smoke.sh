#!/bin/sh
# Runs the fuzz target for a bounded time, from seeds the corpus generator writes.
# fuzz_smoke.sh FUZZER AVI_CORPUS DICTIONARY SECONDS WORK_DIR
set -eu
fuzzer=$1
corpus=$2
dict=$3
seconds=$4
work=$5
rm -rf "$work"
mkdir -p "$work/seeds" "$work/found"
"$corpus" --synthetic -o "$work/seeds/complete.avi" --frames 6 --audio --userdata >/dev/null
"$corpus" --synthetic -o "$work/seeds/cut.avi" --frames 6 --cameras 2 --audio --cut-fraction 0.7 --stale 40 >/dev/null
"$corpus" --synthetic -o "$work/seeds/empty.avi" --frames 1 --userdata --power-cut >/dev/null
exec "$fuzzer" -max_total_time="$seconds" -max_len=12000 -timeout=10 -dict="$dict" \
  -artifact_prefix="$work/" "$work/found" "$work/seeds"
