#!/usr/bin/env bash
# The nodes of kdmain's sound, temperature, clock, display, light and power
# devices (docs/board.md, "Devices"), and the prompt files the build spoke
# (BUILD/board-res stands for the board's "/"). Files that exist are kept.
#   board-layout.d/kdmain-devices.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
bin="${2:-}"

keep() { [ -e "$1" ]; }
node() { mkdir -p "$(dirname "$1")"; keep "$1" || printf '%s\n' "$2" > "$1"; }

# GPIO lines: a line's folder appears when a device takes it.
mkdir -p "$folder/sys/class/gpio"
keep "$folder/sys/class/gpio/export" || : > "$folder/sys/class/gpio/export"

# SoC temperature, millidegrees (45 C).
node "$folder/sys/devices/virtual/thermal/thermal_zone0/temp" 45000
node "$folder/sys/devices/virtual/thermal/thermal_zone1/temp" 45000

# Backlight PWM channel 8 and the panel's command node.
for name in export pwm8/period pwm8/duty_cycle pwm8/enable; do
  node "$folder/sys/class/pwm/pwmchip0/$name" ""
done
node "$folder/sys/kernel/debug/dispdbg/command" ""

# The security light's dimming driver.
node "$folder/sys/devices/platform/led_dimming/mode" 7
node "$folder/sys/devices/platform/led_dimming/speed" 3000

# The clock chip's bus and the chip.
mkdir -p "$folder/dev" "$folder/sim"
keep "$folder/dev/i2c-2" || : > "$folder/dev/i2c-2"
keep "$folder/sim/rtc.conf" || printf '# The clock chip on /dev/i2c-2 (docs/board.md)\nchip=S35390A\noffset=0\npod=0\n' > "$folder/sim/rtc.conf"

# The codec's mixer controls: NAME = KIND MIN MAX VALUE.
keep "$folder/sim/mixer.conf" || cat > "$folder/sim/mixer.conf" <<'MIXER'
# The codec's mixer controls (docs/board.md): NAME = KIND MIN MAX VALUE
lineout volume = playback 0 31 0
LADC input Mixer LINEINL = switch 0 1 0
ADC volume = capture 0 255 0
ADC input gain control = capture 0 7 0
AIF1 ADC timeslot 0 volume = capture 0 255 0
MIXER

# The prompt files.
[ -n "$bin" ] || exit 0
res="$(cd "$bin/.." && pwd)/board-res"
[ -d "$res/mnt/blackbox" ] || exit 0
for dir in res/lumo_kp2210_zr_800x480/wav res/lumo_kp2210_zr_800x480/speedcam/wav \
           res/lumo_kp2210_zr_800x480/pelora/wav upgrade; do
  [ -d "$res/mnt/blackbox/$dir" ] || continue
  mkdir -p "$folder/mnt/blackbox/$dir"
  (cd "$res/mnt/blackbox/$dir" && find . -name '*.wav' -exec cp --parents -f -t "$folder/mnt/blackbox/$dir" {} +)
done
