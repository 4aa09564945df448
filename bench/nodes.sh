#!/bin/sh
# Several nodes on one data directory: sessions, records expected and
# records found.
#
# Runs the multi-node tests RUNS times (default 5): eight door sessions in
# forked processes (ten messages and ten record stores each, one caller on
# two nodes at once), eight real vorrel doors on pseudo-terminals started
# together (a new player, a public message and a walk each), and two real
# doors that both see one stored character, one killing it off before the
# other fights it. Each run prints its figures; the last line sums them.
# Records found must equal records expected, victories shown must equal
# kill-offs stored, and the tests must pass.
#
#   bench/nodes.sh [BUILD_DIR] [RUNS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
runs=${2:-5}
for t in players_tests e2e_tests; do
  [ -x "$build/tests/$t" ] || { echo "no $build/tests/$t (build it first, or pass the build dir)" >&2; exit 1; }
done

out=$(mktemp)
trap 'rm -f "$out" "$out.all"' EXIT
failed=0
i=1
while [ "$i" -le "$runs" ]; do
  "$build/tests/players_tests" --gtest_filter='Nodes.EightSessions*' >"$out" 2>&1 || failed=$((failed + 1))
  grep '^nodes (' "$out" || true
  "$build/tests/e2e_tests" --gtest_filter='Nodes.*' >>"$out" 2>&1 || failed=$((failed + 1))
  grep -E '^nodes \((real|a kill-off)' "$out" || true
  i=$((i + 1))
done >"$out.all"

cat "$out.all"
# Sum "sessions S, player records expected E found F, messages expected M found N".
awk -v failed="$failed" '
  { for (i = 1; i <= NF; i++) {
      if ($i == "sessions") s += $(i + 1)
      if ($i == "expected" && $(i - 1) == "records") re += $(i + 1)
      if ($i == "found" && $(i - 3) == "records") rf += $(i + 1)
      if ($i == "expected" && $(i - 1) == "messages") me += $(i + 1)
      if ($i == "found" && $(i - 3) == "messages") mf += $(i + 1)
      if ($i == "shown" && $(i - 1) == "victories") vs += $(i + 1)
      if ($i == "stored" && $(i - 1) == "kill-offs") ks += $(i + 1)
    } }
  END { printf "total: sessions %d, player records expected %d found %d, messages expected %d found %d, victories shown %d, kill-offs stored %d, failed test runs %d\n", s, re, rf, me, mf, vs, ks, failed }
' "$out.all"
rm -f "$out.all"
[ "$failed" -eq 0 ]
