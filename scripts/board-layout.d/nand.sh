#!/usr/bin/env bash
# The NAND partitions the firmware flashing writes, as pre-sized (sparse)
# files: a part that does not fit its partition fails as on the board.
#   board-layout.d/nand.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
size() { if lay_missing "dev/$1"; then truncate -s "$2" "$folder/dev/$1"; fi; }
size nanda 8M         # LOGO at its start
size nanda-boot0 256K # the boot area of request 0x767F
size nanda-uboot 2M   # the boot area of request 0x7680
size nandb 1M         # ENV
size nandc 16M        # BOOT
size nandd 64M        # ROOTFS
