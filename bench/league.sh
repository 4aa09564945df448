#!/bin/bash
# The league at size: the time one --league-import takes for packets from
# COUNT new BBS ids (each a member with its own key and ten players), for
# each COUNT given (default 1000 and 10000), and the bytes and seconds of a
# five-BBS exchange around a hub over real binkd mailers. Target: the
# import's time grows in step with the count.
#
#   bench/league.sh [COUNT...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vorrel=$here/build/vorrel
tool=$here/build/tests/league_tool
[ -x "$vorrel" ] && [ -x "$tool" ] || { echo "build first (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/vorrel-league-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
for count in "${@:-1000 10000}"; do
  for n in $count; do
    rm -rf "$work/data" "$work/in"
    mkdir -p "$work/data" "$work/in"
    printf 'LEAGUE=Bench League\nLEAGUE_BBS=here\nLEAGUE_MEMBERS=members\n' >"$work/data/vorrel.cfg"
    "$tool" many "$n" "$work/data" "$work/in"
    (cd "$work/data" && "$vorrel" --league-key >/dev/null)
    start=$(date +%s.%N)
    (cd "$work/data" && "$vorrel" --league-import "$work/in")
    end=$(date +%s.%N)
    printf 'import of %d new BBS ids: %.2f s (%d BBSes in the league file)\n' "$n" \
      "$(echo "$end - $start" | bc)" "$("$tool" table "$work/data" | wc -l)"
  done
done
bash "$here/tests/league/binkd_league_test.sh" "$vorrel" "$tool" "$here/data" | grep "five-BBS"
