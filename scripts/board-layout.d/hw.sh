#!/usr/bin/env bash
# The simulated hardware of the card, accelerometer, supply and ignition
# devices (docs/board.md, "Devices"). Files that exist are kept, so a board's
# card, chip and supply stay as a test or a person left them.
#   board-layout.d/hw.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"

# Supply ADC: the raw count of the supply divider; 1640 reads 12.6 V.
lay_file sys/devices/platform/gpadc_iio/gp1data $'1640\n'
# Ignition (ACC), active low: 0 on, 1 off.
lay_file sys/devices/platform/soc/gpiokey/acc_raw $'0\n'

# The accelerometer's bus and the chip on it.
lay_file dev/i2c-3 ""
lay_file sim/accel.conf $'# The accelerometer fitted (docs/board.md)\nchip=DA280\n'

# The model of the card in slot 0.
lay_file sim/card0.conf <<'CARD'
# The card in slot 0 (docs/board.md): what mounts, statfs and mkfs.fat see.
fs=vfat
size_mb=30436
cluster_kb=32
free_mb=-1
read_only=0
write_protect=0
mount_failures=0
mkfs_fails=0
busy=0
delay_ms=0
partition_node=1
partition_type=0x0C
CARD

# The card itself. A new board has it in. On a kept board the card-detect
# node says whether it is in: a pulled card stays pulled (kdhw card insert
# puts it back), and a card that is in gets back the nodes it lacks, as
# "kdhw card insert" writes them: its partition (unless its model has none),
# its whole disk (the boot record: partition 1 from sector 8192, of the
# model's size and type) and its CSD register.
detect=sys/devices/platform/soc/sdc0/sunxi_insert
lay_file "$detect" $'inserted\n'
state=""
read -r state <"$folder/$detect" || true
conf() { sed -n "s/^$1=//p" "$folder/sim/card0.conf" | head -n 1; }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
if [ "$state" = inserted ]; then
  [ "$(conf partition_node)" = 0 ] || lay_file dev/mmcblk0p1 ""
  if lay_missing dev/mmcblk0; then
    size_mb=$(conf size_mb); type=$(conf partition_type)
    sectors=$(( ${size_mb:-30436} * 2048 ))
    entry='\x00\x00\x00\x00'"$(printf '\\x%02x' $(( ${type:-0x0C} & 255 )))"'\x00\x00\x00'"$(le32 8192)$(le32 $sectors)"
    { head -c 446 /dev/zero; printf "$entry"; head -c 48 /dev/zero; printf '\x55\xaa'; } | lay_file dev/mmcblk0
  fi
  if lay_missing sys/block/mmcblk0/device/csd; then
    if [ "$(conf write_protect)" = 1 ]; then csd=400e00325b5900003b377f800a405000; else csd=400e00325b5900003b377f800a404000; fi
    lay_file sys/block/mmcblk0/device/csd "$csd"$'\n'
  fi
fi
