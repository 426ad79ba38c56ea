#!/usr/bin/env bash
# kdcapture's part of a simulated board: the image-sensor tuning index files
# (linear and WDR) with a data file per recording mode, and the data file of
# the stop-and-go analysis. The media framework's stand-in takes the paths
# and reads none of the files.
#   board-layout.d/kdcapture.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
for kind in linear wdr; do
  dir="mnt/blackbox/bin/isp-ini/$kind"
  for mode in normal timelapse normal_nv timelapse_nv; do
    lay_file "$dir/isp_${mode}.bin" "isp $kind $mode"$'\n'
  done
  lay_file "$dir/isp-config.ini" <<INDEX
NORMAL = /$dir/isp_normal.bin
TIMELAPSE = /$dir/isp_timelapse.bin
NORMAL_NV = /$dir/isp_normal_nv.bin
TIMELAPSE_NV = /$dir/isp_timelapse_nv.bin
INDEX
done
lay_file mnt/blackbox/adas/weight.dat $'stop-and-go weights\n'
