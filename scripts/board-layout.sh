#!/usr/bin/env bash
# Lays out a simulated board folder (docs/board.md says what each file stands for).
#   scripts/board-layout.sh FOLDER [--fresh] [--bin BUILD/bin]
# An existing folder is kept (missing parts are added, the programs refreshed)
# unless --fresh, which first removes it; --fresh only removes a folder that is
# empty or holds a board's journal.log. Files of later devices come from the
# scripts in scripts/board-layout.d/, each run as: script FOLDER [BIN]. No
# file is written through a link (board-layout.d/nodes.bash).
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/board-layout.sh FOLDER [--fresh] [--bin BUILD/bin]
Lays out a simulated board in FOLDER, or adds what a kept one lacks.
  --fresh          remove the folder first (only an empty one or a board)
  --bin BUILD/bin  copy the built programs from there into the board
  -h, --help       this help
USAGE
}
# One line on what is wrong with the command line, then the end.
refuse() { echo "board-layout: $* (scripts/board-layout.sh -h lists the options)" >&2; exit 2; }

folder=""
fresh=0
bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --fresh) fresh=1 ;;
    --bin)
      [ $# -ge 2 ] && [ -n "$2" ] && [ "${2#-}" = "$2" ] || refuse "--bin needs a folder"
      bin="$2"; shift ;;
    -*) refuse "unknown option $1" ;;
    *) [ -z "$folder" ] || refuse "one board folder only ($folder, then $1)"; folder="$1" ;;
  esac
  shift
done
[ -n "$folder" ] || refuse "no board folder given"

case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac
folder="${folder%/}"
if [ -z "$folder" ] || [ "$folder" = "/" ] || [ "$folder" = "$HOME" ]; then
  echo "board-layout: refusing to use $folder as a board folder" >&2
  exit 1
fi

if [ "$fresh" = 1 ] && [ -e "$folder" ]; then
  if [ -n "$(ls -A "$folder" 2>/dev/null)" ] && [ ! -f "$folder/journal.log" ]; then
    echo "board-layout: $folder is not a board folder (no journal.log); not removing it" >&2
    exit 1
  fi
  rm -rf -- "$folder"
fi

here=$(cd "$(dirname "$0")" && pwd)
. "$here/board-layout.d/nodes.bash"
lay_root "$folder"

lay_dir mnt/mmc mnt/mmc1 mnt/userdata mnt/blackbox/bin tmp run sys dev/input proc
chmod 1777 "$folder/tmp"
lay_file journal.log ""
# The mount table: no card is mounted until kdmain mounts it.
lay_file proc/mounts ""
# The board's memory (256 MB of DDR, 64 MB of it the media's CMA pool) as the
# kernel reports it; a model of the board, not the host's figures.
lay_file proc/meminfo <<'MEMINFO'
MemTotal:         245760 kB
MemFree:          131072 kB
MemAvailable:     176128 kB
Buffers:            8192 kB
Cached:            40960 kB
SwapCached:            0 kB
Active:            49152 kB
Inactive:          32768 kB
SwapTotal:             0 kB
SwapFree:              0 kB
Dirty:                 0 kB
AnonPages:         32768 kB
Mapped:            16384 kB
Shmem:              1024 kB
Slab:               8192 kB
KernelStack:        1024 kB
PageTables:          512 kB
CommitLimit:      122880 kB
Committed_AS:      65536 kB
VmallocTotal:     770048 kB
CmaTotal:          65536 kB
CmaFree:           49152 kB
MEMINFO

# Touch calibration data (seven coefficients, scale 65536, panel size) of the
# simulated panel's 12-bit raw frame, and the touch node that stands for the panel.
lay_file mnt/userdata/pointercal '7680 0 0 0 12800 0 65536 480 800'
lay_file dev/input/event0 ""
# The frame buffer's screen facts.
lay_file dev/fb0 $'xres=800\nyres=480\nbits_per_pixel=32\nrotate=0\n'

# The card in slot 0 as the unit's cards come: empty but for the service
# folder ".CONFIG" (its nodes come with the card's hardware, board-layout.d/hw.sh).
lay_dir mnt/mmc/.CONFIG

# The programs, copied (not linked) so that each runs under its own name; a
# new copy is renamed over the old one (or over a link standing there).
if [ -n "$bin" ]; then
  [ -d "$bin" ] || { echo "board-layout: no build folder $bin" >&2; exit 1; }
  for program in kdmain kdcapture kdscreen kdreplay avimend kdipcprobe kdquota; do
    if [ -x "$bin/$program" ]; then
      target="$folder/mnt/blackbox/bin/$program"
      rm -f -- "$target.new"
      cp -f "$bin/$program" "$target.new"
      mv -fT "$target.new" "$target"
    fi
  done
fi

if [ -d "$here/board-layout.d" ]; then
  for part in "$here"/board-layout.d/*.sh; do
    [ -e "$part" ] || continue
    bash "$part" "$folder" "$bin"
  done
fi

echo "$folder"
