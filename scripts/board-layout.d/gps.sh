#!/usr/bin/env bash
# The GPS receiver, its speed-camera database and the rear cameras
# (docs/board.md, "GPS receiver" and "Rear cameras"). Files that exist are kept.
#   board-layout.d/gps.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
here=$(cd "$(dirname "$0")/../.." && pwd)

# The receiver's power node; its port "/dev/ttyS4" stands here until kdmain
# opens it and the board makes it a pseudo-terminal.
mkdir -p "$folder/sys/devices/platform/ov_gpspwr" "$folder/dev" "$folder/mnt/userdata"
[ -e "$folder/sys/devices/platform/ov_gpspwr/mode" ] || echo 0 > "$folder/sys/devices/platform/ov_gpspwr/mode"
[ -e "$folder/dev/ttyS4" ] || [ -L "$folder/dev/ttyS4" ] || : > "$folder/dev/ttyS4"

# The installed speed-camera database: the cameras of the sample route.
[ -e "$folder/mnt/userdata/speedcam_e.bin" ] || cp "$here/platform/hw/data/sample_speedcam.txt" "$folder/mnt/userdata/speedcam_e.bin"

# The rear cameras' HD decoder: no camera on any input, power off.
decoder="$folder/sys/devices/platform/nvp6158c"
mkdir -p "$decoder"
for input in 0 1 2; do
  [ -e "$decoder/status$input" ] || echo 0 > "$decoder/status$input"
done
[ -e "$decoder/sensor_power_en" ] || echo 0 > "$decoder/sensor_power_en"
