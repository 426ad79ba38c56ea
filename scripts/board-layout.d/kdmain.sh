#!/usr/bin/env bash
# kdmain's part of a simulated board: the PMIC watchdog's nodes, which the
# watchdog device feeds and the power-off and reboot roads write.
#   board-layout.d/kdmain.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
for name in interval refresh enable force; do
  lay_file "sys/devices/platform/pmic-watchdog/$name" ""
done
