#!/usr/bin/env bash
# Screenshots of kdscreen, made from the built programs (built here first):
#  - popup-NN.png, step NN of the popup walk (start mode 20), and
#    notice-NN.png, notice type NN, on a fresh board under SDL's dummy video
#    driver; a step or notice whose screen is one plain colour (it draws
#    nothing, or only blanks the screen) is skipped with a line naming it;
#  - the unit's screens in a window of a virtual X server (Xvfb), with the
#    recorder's and the player's video under them: live-view.png,
#    speed-camera.png, settings-menu.png, settings-time.png, play-list.png
#    and play-video.png (about three minutes: the play list waits for three
#    drive files of the length the unit ships with).
#   scripts/screenshots.sh FOLDER [BUILD]     (BUILD defaults to ./build), into FOLDER
#   scripts/screenshots.sh --readme [BUILD]   the README's pictures, into docs/screenshots/
#                                             (the others are taken in a work folder that
#                                             goes at the end)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/screenshots.sh FOLDER|--readme [BUILD]" >&2; exit 2; }
readme=0
out="$1"
if [ "$out" = --readme ]; then
  readme=1
  out="$top/docs/screenshots"
fi
build="${2:-$top/build}"
say() { echo "screenshots: $*"; }

mkdir -p "$build"
log="$build/screenshots-build.log"
say "building what the pictures need into $build (log: $log)"
if ! KD_TARGETS="kdscreen_shots kdmain kdcapture kdscreen kdreplay avimend kdhw kdscreen_resources" \
     "$top/scripts/build.sh" "$build" >"$log" 2>&1; then
  tail -30 "$log" >&2
  say "the build failed (whole log: $log)" >&2
  exit 1
fi
tool="$build/bin/kdscreen_shots"

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kdshots.XXXXXX")
trap 'rm -rf "$work"' EXIT
shots="$work/shots"
[ $readme = 1 ] || shots="$out"
mkdir -p "$shots"

# The tool's own lines; with --readme they do not name the work folder, which goes.
report() {
  local line
  grep "^kdscreen_shots:" "$1" | while IFS= read -r line; do
    if [ $readme = 1 ] && [ "${line% in "$shots"}" != "$line" ]; then line="${line% in "$shots"} taken"; fi
    echo "$line"
  done
}

"$top/scripts/board-layout.sh" "$work/board" --bin "$build/bin" >/dev/null
KD_BOARD_ROOT="$work/board" SDL_VIDEODRIVER=dummy "$tool" "$shots" > "$work/shots.log" 2>&1 ||
  { tail -20 "$work/shots.log" >&2; exit 1; }
report "$work/shots.log"

say "the unit's screens, in a virtual X server"
"$tool" --unit "$shots" "$build/bin/kdhw" "$top/platform/hw/data/sample_route.txt" >"$work/unit.log" 2>&1 ||
  { tail -45 "$work/unit.log" >&2; exit 1; }
report "$work/unit.log"

if [ $readme = 1 ]; then
  # The README's pictures: three notices under names of their own, and the unit's screens.
  cp "$shots/notice-08.png" "$out/format-question.png"
  cp "$shots/notice-44.png" "$out/rear-camera-question.png"
  cp "$shots/notice-21.png" "$out/firmware-update.png"
  for name in live-view speed-camera settings-menu settings-time play-list play-video; do
    cp "$shots/$name.png" "$out/$name.png"
  done
  say "the README's pictures are in $out"
else
  say "the pictures are in $out"
fi
