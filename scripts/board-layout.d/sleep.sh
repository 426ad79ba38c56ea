#!/usr/bin/env bash
# The nodes of the parking sleep: the power state and wake-up timer, the
# power-management chip's register file, the rear-camera receiver's state,
# the wake-interrupt switches and the interrupt counts.
#   board-layout.d/sleep.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
lay_file sys/power/state ""
lay_file sys/power/sunxi_debug/time_to_wakeup_ms "0"
lay_file sys/class/axp/axp_reg ""
lay_file sys/devices/platform/soc/pmu0/pmu_ws ""
lay_file sys/devices/platform/soc/gpiokey/disable_irq_wake ""
lay_file sys/devices/platform/nvp6158c/state $'ready\n'
lay_file proc/interrupts <<'TABLE'
           CPU0
 27:       1043     GIC-0  27 Level     arch_timer
 45:          0  sunxi-gpio  12 Edge      gsensor
 46:          0  sunxi-gpio  13 Edge      acc
TABLE
