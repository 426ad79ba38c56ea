#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the regular build, then
# the AddressSanitizer/UndefinedBehaviorSanitizer build with the fuzz targets.
# Both passes always run; the end names what failed in each, and the exit
# status is non-zero when either failed. KD_TEST_QUICK=1 skips the sanitizer pass.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" || exit 1
jobs=${KD_JOBS:-$(nproc 2>/dev/null || echo 4)}

summary=()
failed=0

# pass NAME DIR [cmake options...]: builds DIR and runs its tests (with the
# environment in test_env).
test_env=()
pass() {
  local name=$1 dir=$2
  shift 2
  if ! "$top/scripts/build.sh" "$dir" "$@"; then
    summary+=("$name pass: the build failed")
    failed=1
    return
  fi
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  if env "${test_env[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then
    summary+=("$name pass: every test passed")
    return
  fi
  failed=1
  local list="$dir/Testing/Temporary/LastTestsFailed.log"
  if [ -s "$list" ]; then
    summary+=("$name pass: $(wc -l < "$list") failed:")
    while IFS= read -r line; do summary+=("  ${line#*:}"); done < "$list"
  else
    summary+=("$name pass: ctest failed without naming a test")
  fi
}

pass regular "$top/build"
if [ "${KD_TEST_QUICK:-0}" != "1" ]; then
  test_env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  pass sanitizer "$top/build-asan" -DKD_SANITIZE=ON -DKD_FUZZ=ON -DKD_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi

echo
for line in "${summary[@]}"; do echo "test.sh: $line"; done
exit "$failed"
