#!/bin/sh
# A caller pressing random keys for TURNS keys (default 10000) over many
# sessions in the sample mazes; prints the turns, sessions and the result
# ("sane files" when nothing crashed, no error was trapped and every data
# file parsed after every session). Built with -DVORREL_SANITIZE=ON it also
# finds leaks and memory errors.
#
#   bench/soak.sh [TURNS] [BUILD_DIR]
set -eu
turns=${1:-10000}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${2:-$here/build}")
tests="$build/tests/game_tests"
[ -x "$tests" ] || { echo "no game_tests in $build (build first, or pass the build dir)" >&2; exit 1; }
VORREL_SOAK_SUMMARY=1 VORREL_SOAK_TURNS="$turns" "$tests" --gtest_filter='Soak.*' | grep '^soak' || echo "soak: turns $turns, result FAILED (run the Soak test for details)"
