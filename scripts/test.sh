#!/usr/bin/env bash
# Builds and runs every test: a Release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the end-to-end driver scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
# LeakSanitizer's exit-time scan has been seen to crash when many sanitized processes start at once.
asanJobs=$(( jobs < 6 ? jobs : 6 ))

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$jobs"
(cd "$root/build/release" && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLONGSHOT_SANITIZE=ON
cmake --build "$root/build/asan" -j "$jobs" --target longshot_tests longshot
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$asanJobs" --timeout 900)
