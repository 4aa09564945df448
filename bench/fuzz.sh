#!/usr/bin/env bash
# Fuzzes every libFuzzer target for SECONDS (default 60) and prints, per
# target, the inputs executed and the crashes found (a crash, a sanitizer
# report, a broken invariant, a hang of over 10 s or an out-of-memory), and
# how many distinct faults those crashes are (told apart by their report).
#
# Each target starts from its committed seeds, copied to a scratch corpus so
# the seeds stay as committed; after a crash the target is started again
# until its time is up. Crashing inputs are kept under the scratch
# directory, whose name is printed; with no crash it is removed. The
# targets run side by side, as many at once as there are processors.
#
#   bench/fuzz.sh [SECONDS]        (build first: make fuzz-check, or make fuzz)
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$here/build-fuzz}
case "$build" in /*) ;; *) build=$here/$build ;; esac
jobs=$(nproc 2>/dev/null || echo 2)

shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz (run make fuzz-check first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorrel-fuzz-XXXXXX")

# Fuzzes one target; leaves "executions crashes" in $work/<name>.result.
fuzz_one() {
  local binary=$1 name
  name=$(basename "$binary")
  local seeds=$here/fuzz/corpus/${name%_fuzz}
  local corpus=$work/$name/corpus artifacts=$work/$name/crashes
  mkdir -p "$corpus" "$artifacts"
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/
  local executions=0 crashes=0 deadline=$((SECONDS + seconds)) log=$work/$name/log
  while :; do
    local left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || break
    local status=0
    "$binary" -max_total_time="$left" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
    local n
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=$((executions + ${n:-0}))
    if [ "$status" -ne 0 ]; then
      crashes=$((crashes + 1))
      cp "$log" "$artifacts/log.$crashes"
      grep -m1 -E 'invariant broken|runtime error|^SUMMARY: [A-Za-z]+Sanitizer|terminate called|libFuzzer: (timeout|out-of-memory)' \
        "$log" | sed 's/^==[0-9]*== *//' >>"$work/$name/faults" || echo "deadly signal" >>"$work/$name/faults"
    fi
  done
  local faults=0
  [ -f "$work/$name/faults" ] && faults=$(sort -u "$work/$name/faults" | wc -l)
  echo "$executions $crashes $faults" >"$work/$name.result"
}

running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

total_crashes=0
printf '%-24s %8s %12s %8s %7s\n' target seconds executions crashes faults
for t in "${targets[@]}"; do
  name=$(basename "$t")
  read -r executions crashes faults <"$work/$name.result"
  printf '%-24s %8d %12d %8d %7d\n' "$name" "$seconds" "$executions" "$crashes" "$faults"
  total_crashes=$((total_crashes + crashes))
done

if [ "$total_crashes" -gt 0 ]; then
  echo "crashing inputs and logs kept under $work/<target>/crashes; the faults:"
  for f in "$work"/*/faults; do sort "$f" | uniq -c | sed "s|^|  $(basename "$(dirname "$f")"): |"; done
  exit 1
fi
rm -rf "$work"
