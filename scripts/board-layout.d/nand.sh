#!/usr/bin/env bash
# The NAND partitions the firmware flashing writes, as pre-sized (sparse)
# files: a part that does not fit its partition fails as on the board.
#   board-layout.d/nand.sh FOLDER [BUILD/bin]
set -euo pipefail
dev="$1/dev"
mkdir -p "$dev"
size() { [ -e "$dev/$1" ] || truncate -s "$2" "$dev/$1"; }
size nanda 8M         # LOGO at its start
size nanda-boot0 256K # the boot area of request 0x767F
size nanda-uboot 2M   # the boot area of request 0x7680
size nandb 1M         # ENV
size nandc 16M        # BOOT
size nandd 64M        # ROOTFS
