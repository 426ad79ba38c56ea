#!/usr/bin/env bash
# kdscreen's part of a simulated board: the pictures and the font the build
# made (BUILD/board-res stands for the board's "/"), copied to where the
# board keeps them.
#   board-layout.d/kdscreen.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
bin="${2:-}"
[ -n "$bin" ] || exit 0
res="$(cd "$bin/.." && pwd)/board-res"
[ -d "$res/mnt" ] || exit 0
mkdir -p "$folder/mnt/blackbox"
cp -R -f "$res/mnt/blackbox/." "$folder/mnt/blackbox/"
