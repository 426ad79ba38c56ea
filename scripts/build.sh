#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [build-dir] [cmake options...]
# KD_JOBS caps the parallel jobs (default: every core); KD_TARGETS names the
# targets to build (default: all), KD_CONFIGURE_ONLY=1 only configures;
# ccache is used when present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
jobs=${KD_JOBS:-$(nproc 2>/dev/null || echo 4)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_WERROR=ON "${launcher[@]}" "$@" >/dev/null
[ "${KD_CONFIGURE_ONLY:-0}" = 1 ] && exit 0
targets=()
for t in ${KD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
