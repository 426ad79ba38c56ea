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
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
lay_copy "$res/mnt/blackbox" mnt/blackbox
