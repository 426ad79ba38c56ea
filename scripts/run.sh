#!/usr/bin/env bash
# Installs what is missing, builds, lays out the simulated board (kept between
# runs; --fresh lays out a new one) and starts the system on it in the foreground.
#   scripts/run.sh [--fresh] [--board DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
board="$top/board"
fresh=""
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh="--fresh" ;;
    --board) board="$2"; shift ;;
    *) echo "usage: $0 [--fresh] [--board DIR]" >&2; exit 2 ;;
  esac
  shift
done

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
"$top/scripts/board-layout.sh" "$board" $fresh --bin "$top/build/bin"

export KD_BOARD_ROOT="$board"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
if [ ! -x "$board/mnt/blackbox/bin/kdmain" ]; then
  echo "The simulated board is laid out in $board; kdmain is not built yet, so there is nothing to start."
  exit 0
fi
echo "Starting kdmain on the simulated board $board (journal: $board/journal.log)"
cd "$board/mnt/blackbox/bin"
exec ./kdmain
