#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the regular build, then
# the AddressSanitizer/UndefinedBehaviorSanitizer build with the fuzz targets.
# KD_TEST_QUICK=1 skips the sanitizer pass.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=${KD_JOBS:-$(nproc 2>/dev/null || echo 4)}

"$top/scripts/build.sh" "$top/build"
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure

if [ "${KD_TEST_QUICK:-0}" != "1" ]; then
  "$top/scripts/build.sh" "$top/build-asan" -DKD_SANITIZE=ON -DKD_FUZZ=ON -DKD_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" -j "$jobs" --output-on-failure
fi
