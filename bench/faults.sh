#!/bin/sh
# Runs and damaged files when every file write of a whole session fails in
# turn: a remote game and a local one with its maze save, each write failing
# once and failing for good, with no space, permission denied and an I/O
# error. Target: 0 runs with damaged files.
#
#   bench/faults.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
tests="$build/tests/game_tests"
[ -x "$tests" ] || { echo "no game_tests in $build (build first, or pass the build dir)" >&2; exit 1; }
VORREL_FAULT_SUMMARY=1 "$tests" --gtest_filter='FaultsSession.*' | grep '^faults' || echo 'faults: FAILED (run the FaultsSession tests for details)'
