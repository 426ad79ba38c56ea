#!/usr/bin/env bash
# The GPS receiver, its speed-camera database and the rear cameras
# (docs/board.md, "GPS receiver" and "Rear cameras"). Files that exist are kept.
#   board-layout.d/gps.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/board-layout.d/nodes.bash"
lay_root "$folder"

# The receiver's power node, and its port "/dev/ttyS4": an empty placeholder
# until kdmain opens it and the board links a pseudo-terminal there. A link
# the unit left behind (it was killed, or its terminal is gone) is replaced.
lay_file sys/devices/platform/ov_gpspwr/mode $'0\n'
lay_file dev/ttyS4 ""

# The installed speed-camera database: the cameras of the sample route.
lay_file mnt/userdata/speedcam_e.bin <"$here/platform/hw/data/sample_speedcam.txt"

# The rear cameras' HD decoder: no camera on any input, power off.
for input in 0 1 2; do
  lay_file "sys/devices/platform/nvp6158c/status$input" $'0\n'
done
lay_file sys/devices/platform/nvp6158c/sensor_power_en $'0\n'
