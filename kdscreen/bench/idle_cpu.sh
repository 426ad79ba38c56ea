#!/usr/bin/env bash
# kdscreen's CPU use while it shows the live view with its timers running
# (the status area twice a second, the bar hiding, the alive message every
# second, the display-off delay), by default for a minute:
#   kdscreen/bench/idle_cpu.sh [BUILD/bin] [SECONDS]
# Runs in a private IPC namespace of its own (unshare -i), on a fresh board.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$top/build/bin}
seconds=${2:-60}
if [ -z "${KDSCREEN_IDLE_INNER:-}" ]; then
  if ! unshare -i true 2>/dev/null; then
    echo "idle_cpu: SKIPPED: no private IPC namespace (unshare -i needs root)" >&2
    exit 0
  fi
  exec env KDSCREEN_IDLE_INNER=1 unshare -i "$0" "$bin" "$seconds"
fi
board=$(mktemp -d /tmp/kdscreen-idle-XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$board"' EXIT
"$top/scripts/board-layout.sh" "$board/board" --bin "$bin" >/dev/null
cd "$board/board"
KD_BOARD_ROOT="$board/board" SDL_VIDEODRIVER=dummy ./mnt/blackbox/bin/kdscreen -sDRIVE > "$board/kdscreen.log" 2>&1 &
pid=$!
sleep 3   # start-up done, the live view drawn
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "kdscreen live-view CPU: %.2f%% of one core over %d s (%d ticks at %d Hz)\n", 100 * (b - a) / hz / s, s, b - a, hz }'
