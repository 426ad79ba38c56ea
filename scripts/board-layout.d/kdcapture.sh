#!/usr/bin/env bash
# kdcapture's part of a simulated board: the image-sensor tuning index files
# (linear and WDR) with a data file per recording mode, and the data file of
# the stop-and-go analysis. The media framework's stand-in takes the paths
# and reads none of the files.
#   board-layout.d/kdcapture.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
for kind in linear wdr; do
  dir="$folder/mnt/blackbox/bin/isp-ini/$kind"
  mkdir -p "$dir"
  for mode in normal timelapse normal_nv timelapse_nv; do
    [ -e "$dir/isp_${mode}.bin" ] || printf 'isp %s %s\n' "$kind" "$mode" > "$dir/isp_${mode}.bin"
  done
  if [ ! -e "$dir/isp-config.ini" ]; then
    {
      echo "NORMAL = /mnt/blackbox/bin/isp-ini/$kind/isp_normal.bin"
      echo "TIMELAPSE = /mnt/blackbox/bin/isp-ini/$kind/isp_timelapse.bin"
      echo "NORMAL_NV = /mnt/blackbox/bin/isp-ini/$kind/isp_normal_nv.bin"
      echo "TIMELAPSE_NV = /mnt/blackbox/bin/isp-ini/$kind/isp_timelapse_nv.bin"
    } > "$dir/isp-config.ini"
  fi
done
mkdir -p "$folder/mnt/blackbox/adas"
[ -e "$folder/mnt/blackbox/adas/weight.dat" ] || printf 'stop-and-go weights\n' > "$folder/mnt/blackbox/adas/weight.dat"
