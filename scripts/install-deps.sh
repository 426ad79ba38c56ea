#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulated board need
# (only those missing), through apt-get, with sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev
  libsdl1.2-dev libsdl-image1.2-dev libsdl-ttf2.0-dev libts-dev fonts-nanum
  libcairo2-dev libfreetype-dev libx11-dev libxtst-dev xvfb
  libtinyxml2-dev libasound2-dev zlib1g-dev espeak-ng alsa-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
