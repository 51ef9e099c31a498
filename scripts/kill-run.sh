#!/usr/bin/env bash
# The long form of the progress kill test: hundreds of kills of the game, at random write points and at
# random moments (SIGKILL), during mission wins, rifle purchases, upgrades, exchanges and retries, then
# every write point of each in turn. Prints the summary: kills, states found wholly before or after the
# operation, and violations (a file failing integrity_check, a mix of before and after, or a next action
# that pays the wrong amount), which must be 0.
#   scripts/kill-run.sh [KILLS]    (default 400; LONGSHOT_KILL_SEED=N repeats a run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-400}
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target longshot_tests > /dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
LONGSHOT_KILL_RUNS=$kills "$build/longshot_tests" --gtest_filter='ProgressKillTest.*' > "$log" 2>&1 || status=$?
grep -E '^(kill seed|kill test:|kill run:)' "$log"
if (( status != 0 )); then
  grep -E 'Failure|a mix of|  (now|before|after) ' "$log" | head -40
  echo "kill-run: FAILED"
  exit 1
fi
echo "kill-run: passed"
