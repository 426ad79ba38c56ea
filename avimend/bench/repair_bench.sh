#!/usr/bin/env bash
# Benchmark: repair of a one-minute 1920x1080 recording (12 Mbit/s H.264 and
# 16 kHz mono PCM, about 100 MB) that a power cut stopped at 70 %, against a
# remux of the same cut file by ffmpeg in the same run. Reports the speed-up
# (target: at least 20 times) and the bytes the repair changed (target: at
# most 1 MB). The recording is made once by avi_corpus and kept in the build.
#
#   avimend/bench/repair_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
bin=$build/bin
work=$build/avimend-bench
for tool in "$bin/avimend" "$bin/avi_corpus"; do
  [ -x "$tool" ] || { echo "missing $tool: build the avimend and avi_corpus targets first" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (Debian package ffmpeg)" >&2; exit 2; }
mkdir -p "$work"
cut=$work/cut-1080p-60s.avi
if [ ! -s "$cut" ]; then
  echo "making the recording (one minute of 1080p, once)..."
  "$bin/avi_corpus" -o "$work/full.avi" --width 1920 --height 1080 --fps 30 --bitrate 12000000 \
    --seconds 60 --audio --noise 4 --power-cut >/dev/null
  full=$(stat -c %s "$work/full.avi")
  truncate -s $(( full * 70 / 100 )) "$work/full.avi"   # the power went at 70 %
  echo "$full" >"$work/full-length"
  mv "$work/full.avi" "$cut"
fi
full=$(cat "$work/full-length")
length=$(stat -c %s "$cut")

best() { sort -n | head -1; }

# Timings in microseconds from bash's own clock, so no process starts inside one.
# The tool runs each time on a fresh copy already on storage, so its fsync and
# sync flush only what the repair wrote.
repair_times=()
for _ in $(seq "$runs"); do
  cp "$cut" "$work/repair.avi"
  sync
  start=${EPOCHREALTIME/./}
  "$bin/avimend" "$work/repair.avi" >"$work/avimend.log"
  end=${EPOCHREALTIME/./}
  repair_times+=($(( 10#$end - 10#$start )))
done
grep -q '^recovery done$' "$work/avimend.log" || { echo "avimend did not repair the file:" >&2; cat "$work/avimend.log" >&2; exit 1; }

remux_times=()
for _ in $(seq "$runs"); do
  rm -f "$work/remux.avi"
  sync
  start=${EPOCHREALTIME/./}
  ffmpeg -nostdin -v error -y -i "$cut" -map 0 -c copy "$work/remux.avi"
  end=${EPOCHREALTIME/./}
  remux_times+=($(( 10#$end - 10#$start )))
done

repair_us=$(printf '%s\n' "${repair_times[@]}" | best)
remux_us=$(printf '%s\n' "${remux_times[@]}" | best)
repaired=$(stat -c %s "$work/repair.avi")
differing=$(cmp -l "$cut" "$work/repair.avi" 2>/dev/null | wc -l || true)
grown=$(( repaired > length ? repaired - length : 0 ))
changed=$(( differing + grown ))
speedup=$(awk -v a="$remux_us" -v b="$repair_us" 'BEGIN { printf "%.1f", a / b }')

printf 'recording      : %d bytes in full, %d bytes after the cut at 70 %%\n' "$full" "$length"
printf 'avimend repair : %8.1f ms (best of %d)\n' "$(awk -v u="$repair_us" 'BEGIN { print u / 1000 }')" "$runs"
printf 'ffmpeg remux   : %8.1f ms (best of %d)\n' "$(awk -v u="$remux_us" 'BEGIN { print u / 1000 }')" "$runs"
printf 'speed-up       : %s times (target: at least 20)\n' "$speedup"
printf 'bytes changed  : %d (%d differing, %d appended; target: at most 1048576)\n' "$changed" "$differing" "$grown"
ok=1
awk -v s="$speedup" 'BEGIN { exit !(s >= 20) }' || ok=0
[ "$changed" -le 1048576 ] || ok=0
[ "$ok" = 1 ] && echo "targets met" || { echo "TARGETS MISSED"; exit 1; }
