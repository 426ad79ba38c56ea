#!/usr/bin/env bash
# The nodes of kdmain's sound, temperature, clock, display, light and power
# devices (docs/board.md, "Devices"), and the prompt files the build spoke
# (BUILD/board-res stands for the board's "/"). Files that exist are kept.
#   board-layout.d/kdmain-devices.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
bin="${2:-}"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"

node() { lay_file "$1" "$2"$'\n'; }

# GPIO lines: a line's folder appears when a device takes it.
lay_file sys/class/gpio/export ""

# SoC temperature, millidegrees (45 C).
node sys/devices/virtual/thermal/thermal_zone0/temp 45000
node sys/devices/virtual/thermal/thermal_zone1/temp 45000

# Backlight PWM channel 8 and the panel's command node.
for name in export pwm8/period pwm8/duty_cycle pwm8/enable; do
  node "sys/class/pwm/pwmchip0/$name" ""
done
node sys/kernel/debug/dispdbg/command ""

# The security light's dimming driver.
node sys/devices/platform/led_dimming/mode 7
node sys/devices/platform/led_dimming/speed 3000

# The clock chip's bus and the chip.
lay_file dev/i2c-2 ""
lay_file sim/rtc.conf $'# The clock chip on /dev/i2c-2 (docs/board.md)\nchip=S35390A\noffset=0\npod=0\n'

# The codec's mixer controls: NAME = KIND MIN MAX VALUE.
lay_file sim/mixer.conf <<'MIXER'
# The codec's mixer controls (docs/board.md): NAME = KIND MIN MAX VALUE
lineout volume = playback 0 31 0
LADC input Mixer LINEINL = switch 0 1 0
ADC volume = capture 0 255 0
ADC input gain control = capture 0 7 0
AIF1 ADC timeslot 0 volume = capture 0 255 0
SPXMIX Mixer Mic1 = switch 0 1 0
MIXER

# The prompt files.
[ -n "$bin" ] || exit 0
res="$(cd "$bin/.." && pwd)/board-res"
[ -d "$res/mnt/blackbox" ] || exit 0
for dir in res/lumo_kp2210_zr_800x480/wav res/lumo_kp2210_zr_800x480/speedcam/wav \
           res/lumo_kp2210_zr_800x480/pelora/wav upgrade; do
  [ -d "$res/mnt/blackbox/$dir" ] || continue
  lay_copy "$res/mnt/blackbox/$dir" "mnt/blackbox/$dir" '*.wav'
done
