#!/usr/bin/env bash
# Builds and runs every test: a Release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the end-to-end driver scripts (ctest runs those with the rest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
# A sanitized compiler or test process can take about 1.5 GB: run no more at once than the memory
# available holds, never more than the cores, at least one.
asanJobs=$jobs
if availableKb=$(awk '/^MemAvailable:/ {print $2; exit}' /proc/meminfo 2>/dev/null) && [ -n "$availableKb" ]; then
  byMemory=$(( availableKb / (1536 * 1024) ))
  if (( byMemory < asanJobs )); then asanJobs=$byMemory; fi
fi
if (( asanJobs < 1 )); then asanJobs=1; fi
echo "test.sh: $jobs jobs, $asanJobs sanitized jobs"

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$jobs"
(cd "$root/build/release" && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLONGSHOT_SANITIZE=ON
cmake --build "$root/build/asan" -j "$asanJobs" --target longshot_tests longshot
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every test that makes no GL context, with leak checking.
(cd "$root/build/asan" && LONGSHOT_TESTS_WITHOUT_GL=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --output-on-failure --no-tests=error -j "$asanJobs" --timeout 900 --label-exclude '^gl$')
# The tests labelled "gl" make a GL context: LeakSanitizer's exit-time scan crashes over the threads
# and thread-local storage of Mesa's software driver, so they run with address and undefined-behaviour
# checks but without leak detection.
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --output-on-failure --no-tests=error -j "$asanJobs" --timeout 900 --label-regex '^gl$')
