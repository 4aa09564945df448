#!/bin/sh
# Runs and damaged files when the caller hangs up at each prompt of a whole
# game, and when the door is killed (SIGKILL) at random moments of it; each
# run is followed by a call that must resume where the record says.
# KILLS (default 100) is the kills of each of the four kill series.
# Target: 0 damaged files.
#
#   bench/hangups.sh [KILLS] [BUILD_DIR]
set -eu
kills=${1:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${2:-$here/build}")
tests="$build/tests/e2e_tests"
[ -x "$tests" ] || { echo "no e2e_tests in $build (build first, or pass the build dir)" >&2; exit 1; }
VORREL_HANGUP_SUMMARY=1 VORREL_KILL_RUNS="$kills" "$tests" \
  --gtest_filter='HangUpGame.*:Series/KillGame.*' > /tmp/vorrel_hangups.$$ 2>&1 || status=$?
grep -E '^(hang-ups|kills)' /tmp/vorrel_hangups.$$ || true
grep -E '^\[  FAILED' /tmp/vorrel_hangups.$$ || true
rm -f /tmp/vorrel_hangups.$$
exit "${status:-0}"
