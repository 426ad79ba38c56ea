#!/usr/bin/env bash
# Screenshots of kdscreen's popups and notices: lays out a fresh board, runs
# the popup walk of start mode 20 and every notice of the notification screen
# under SDL's dummy video driver, and writes PNG copies into FOLDER
# (popup-NN.png: step NN of the walk; notice-NN.png: notice type NN).
#   scripts/screenshots.sh FOLDER [BUILD]     (BUILD defaults to ./build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/screenshots.sh FOLDER [BUILD]" >&2; exit 2; }
out="$1"
build="${2:-$top/build}"
tool="$build/bin/kdscreen_shots"
[ -x "$tool" ] || { echo "screenshots: $tool is not built (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
board=$(mktemp -d "${TMPDIR:-/tmp}/kdshots.XXXXXX")
trap 'rm -rf "$board"' EXIT
"$top/scripts/board-layout.sh" "$board/board" --bin "$build/bin" >/dev/null
KD_BOARD_ROOT="$board/board" SDL_VIDEODRIVER=dummy "$tool" "$out" > "$board/shots.log" 2>&1 ||
  { tail -20 "$board/shots.log" >&2; exit 1; }
grep "^kdscreen_shots:" "$board/shots.log"
