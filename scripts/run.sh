#!/usr/bin/env bash
# Installs what is missing, builds the unit's programs, lays out the simulated
# board (kept between runs; --fresh lays out a new one) and starts the system
# on it in the foreground.
#   scripts/run.sh [--fresh] [--board DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
board="$top/board"
fresh=""

usage() {
  cat <<USAGE
usage: scripts/run.sh [--fresh] [--board DIR]
Installs the missing Debian packages, builds the unit's programs, lays out the
simulated board and starts kdmain on it in the foreground (Ctrl-C ends it).
  --fresh      lay out a new board in place of the kept one (its card, settings
               and clock go)
  --board DIR  the board folder (default: board/ in the source tree)
  -h, --help   this help
USAGE
}
# One line on what is wrong with the command line, then the end.
refuse() { echo "run.sh: $* (scripts/run.sh -h lists the options)" >&2; exit 2; }

while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --fresh) fresh="--fresh" ;;
    --board)
      [ $# -ge 2 ] && [ -n "$2" ] && [ "${2#-}" = "$2" ] || refuse "--board needs a folder"
      board="$2"; shift ;;
    *) refuse "unknown option $1" ;;
  esac
  shift
done

say() { echo "run.sh: $*"; }

say "checking the Debian packages (installs what is missing)"
"$top/scripts/install-deps.sh" || { say "installing the missing Debian packages failed (the lines above say why)"; exit 1; }

# The unit's programs, the screens' pictures and the board tool; not the tests.
mkdir -p "$top/build"
log="$top/build/run-build.log"
say "building the unit's programs into build/bin (the first time takes a few minutes; log: build/run-build.log)"
KD_CONFIGURE_ONLY=1 "$top/scripts/build.sh" "$top/build" >"$log" 2>&1 || { tail -20 "$log"; say "configuring failed"; exit 1; }
known=$(cmake --build "$top/build" --target help 2>/dev/null || true)
targets=""
for t in kdmain kdcapture kdscreen kdreplay avimend kdipcprobe kdquota kdhw kdscreen_resources; do
  if grep -qE "(^| )$t\$" <<<"$known"; then targets="$targets $t"; fi
done
if ! KD_TARGETS="$targets" "$top/scripts/build.sh" "$top/build" >>"$log" 2>&1; then
  tail -30 "$log"
  say "the build failed (whole log: $log)"
  exit 1
fi

say "laying out the simulated board in $board"
if ! "$top/scripts/board-layout.sh" "$board" $fresh --bin "$top/build/bin" >/dev/null; then
  say "laying out the board in $board failed (the line above says why)"
  exit 1
fi

export KD_BOARD_ROOT="$board"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
if [ ! -x "$board/mnt/blackbox/bin/kdmain" ]; then
  say "kdmain is not built yet, so there is nothing to start"
  exit 0
fi
say "starting kdmain on the board (its journal: $board/journal.log); Ctrl-C ends it"
cd "$board/mnt/blackbox/bin"
# Under its board path, as on the board: the logs and the children speak board paths.
exec -a /mnt/blackbox/bin/kdmain ./kdmain
