#!/usr/bin/env bash
# The simulated hardware of the card, accelerometer, supply and ignition
# devices (docs/board.md, "Devices"). Files that exist are kept, so a board's
# card, chip and supply stay as a test or a person left them.
#   board-layout.d/hw.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"

keep() { [ -e "$1" ]; }

mkdir -p "$folder/sim" "$folder/dev" \
         "$folder/sys/devices/platform/gpadc_iio" "$folder/sys/devices/platform/soc/gpiokey"

# Supply ADC: the raw count of the supply divider; 1640 reads 12.6 V.
keep "$folder/sys/devices/platform/gpadc_iio/gp1data" || echo 1640 > "$folder/sys/devices/platform/gpadc_iio/gp1data"
# Ignition (ACC), active low: 0 on, 1 off.
keep "$folder/sys/devices/platform/soc/gpiokey/acc_raw" || echo 0 > "$folder/sys/devices/platform/soc/gpiokey/acc_raw"

# The accelerometer's bus and the chip on it.
keep "$folder/dev/i2c-3" || : > "$folder/dev/i2c-3"
keep "$folder/sim/accel.conf" || printf '# The accelerometer fitted (docs/board.md)\nchip=DA280\n' > "$folder/sim/accel.conf"

# The model of the card in slot 0. The laid-out card is its partition node
# only; "kdhw card insert" also writes the whole disk (with its boot record)
# and the CSD register.
keep "$folder/sim/card0.conf" || cat > "$folder/sim/card0.conf" <<'CARD'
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
