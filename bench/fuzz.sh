#!/usr/bin/env bash
# Fuzzes every libFuzzer target (or those named) and prints, per target, the
# inputs executed, executions a second, the coverage libFuzzer reports
# (edges and features) and the crashes found (a crash, a sanitizer report, a
# broken invariant, a hang of over 10 s or an out-of-memory), with how many
# distinct faults those are (told apart by their report).
#
#   bench/fuzz.sh [options] [SECONDS] [target ...]
#     SECONDS       time a target (default 60)
#     -r RUNS       stop a target once it has executed RUNS inputs (the
#                   time still bounds it; -t 0 with -r: no time bound)
#     -t SECONDS    the same as the SECONDS argument
#     -j JOBS       targets run side by side (default: processors, at most 6)
#     -w WORKERS    processes fuzzing each target at once, on one corpus
#                   (each takes up what the others find; RUNS are shared
#                   among them); default 1
#     -c DIR        keep each target's corpus in DIR/<target>, grown from the
#                   committed seeds and kept between runs, so a campaign can
#                   span several runs
#     -m            afterwards, merge each target's corpus into its committed
#                   seeds (fuzz/corpus/<name>), minimised with -merge=1
#
# A target may carry libFuzzer options of its own in fuzz/<name>.options,
# one to a line ('#' starts a comment); they apply to fuzzing, not to the
# merge, which keeps the committed seeds whole.
#
# Targets are named as built (telnet_fuzz) or as their seeds (telnet). Each
# starts from its seeds and the kept corpus; after a crash it is started
# again until its runs or time are used up. Crashing inputs are kept under a
# scratch directory, whose name is printed; with no crash it is removed.
# Build first: make fuzz-check (or make fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$here/build-fuzz}
case "$build" in /*) ;; *) build=$here/$build ;; esac

seconds=60 runs=0 keep="" merge=0 workers=1
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 6 ] || jobs=6
while getopts "r:t:j:w:c:m" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    w) workers=$OPTARG ;;
    c) keep=$OPTARG ;;
    m) merge=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[[ "$workers" =~ ^[1-9][0-9]*$ ]] || { echo "-w takes a number of processes" >&2; exit 2; }
[ "$seconds" -gt 0 ] || [ "$runs" -gt 0 ] || { echo "give a time or a run count" >&2; exit 2; }
[ -z "$keep" ] || { mkdir -p "$keep" && keep=$(cd "$keep" && pwd); }

shopt -s nullglob
targets=()
if [ $# -gt 0 ]; then
  for t in "$@"; do targets+=("$build/fuzz/${t%_fuzz}_fuzz"); done
else
  targets=("$build"/fuzz/*_fuzz)
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz (run make fuzz-check first)" >&2; exit 1; }
for t in "${targets[@]}"; do [ -x "$t" ] || { echo "no fuzz target $t" >&2; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorrel-fuzz-XXXXXX")

# A target's committed seeds and its working corpus (kept with -c).
seeds_of() { echo "$here/fuzz/corpus/${1%_fuzz}"; }
# A target's own libFuzzer options, one to a line.
options_of() {
  local file=$here/fuzz/${1%_fuzz}.options
  [ -f "$file" ] || return 0
  sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$file"
}
corpus_of() { if [ -n "$keep" ]; then echo "$keep/$1"; else echo "$work/$1/corpus"; fi; }
# Sets the caller's name, seeds and corpus for a target's binary.
paths_of() {
  name=$(basename "$1")
  seeds=$(seeds_of "$name")
  corpus=$(corpus_of "$name")
}

# One process fuzzing a target on its corpus until its share of the runs
# or the time is used up; leaves "executions edges features crashes" in
# $work/<name>/worker.<i>.
fuzz_worker() {
  local binary=$1 name=$2 corpus=$3 index=$4 runs=$5
  local artifacts=$work/$name/crashes log=$work/$name/log.$index
  local executions=0 crashes=0 edges=0 features=0
  local deadline=$((SECONDS + seconds))
  local options=()
  mapfile -t options < <(options_of "$name")
  while :; do
    local limits=()
    if [ "$seconds" -gt 0 ]; then
      local left=$((deadline - SECONDS))
      [ "$left" -gt 0 ] || break
      limits+=(-max_total_time="$left")
    fi
    if [ "$runs" -gt 0 ]; then
      [ "$executions" -lt "$runs" ] || break
      limits+=(-runs=$((runs - executions)))
    fi
    local status=0
    "$binary" "${options[@]}" "${limits[@]}" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
    local n cov
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=$((executions + ${n:-0}))
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
    if [ -n "$cov" ]; then
      read -r _ edges _ features <<<"$cov"
    fi
    if [ "$status" -ne 0 ]; then
      crashes=$((crashes + 1))
      cp "$log" "$artifacts/log.$index.$crashes"
      grep -m1 -E 'invariant broken|runtime error|^SUMMARY: [A-Za-z]+Sanitizer|terminate called|libFuzzer: (timeout|out-of-memory)' \
        "$log" | sed 's/^==[0-9]*== *//' >>"$work/$name/faults" || echo "deadly signal" >>"$work/$name/faults"
    elif [ "${n:-0}" -eq 0 ]; then
      break  # nothing ran and nothing failed: stop rather than spin
    fi
  done
  echo "$executions $edges $features $crashes" >"$work/$name/worker.$index"
}

# Fuzzes one target with $workers processes; leaves "executions
# microseconds edges features crashes faults" in $work/<name>.result.
fuzz_one() {
  local binary=$1 name seeds corpus
  paths_of "$binary"
  mkdir -p "$corpus" "$work/$name/crashes"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  local start=${EPOCHREALTIME/./} i share=0
  [ "$runs" -eq 0 ] || share=$(((runs + workers - 1) / workers))
  for ((i = 0; i < workers; i++)); do
    fuzz_worker "$binary" "$name" "$corpus" "$i" "$share" &
  done
  wait
  local executions=0 edges=0 features=0 crashes=0 n e f c
  for ((i = 0; i < workers; i++)); do
    read -r n e f c <"$work/$name/worker.$i"
    executions=$((executions + n))
    crashes=$((crashes + c))
    [ "$e" -le "$edges" ] || edges=$e
    [ "$f" -le "$features" ] || features=$f
  done
  local faults=0
  [ -f "$work/$name/faults" ] && faults=$(sort -u "$work/$name/faults" | wc -l)
  local micros=$((${EPOCHREALTIME/./} - start))
  echo "$executions $micros $edges $features $crashes $faults" >"$work/$name.result"
}

# Merges a target's corpus into its seeds: the seeds stay, and of the
# corpus only the inputs that add coverage to them are added (-merge=1).
merge_one() {
  local binary=$1 name seeds corpus
  paths_of "$binary"
  mkdir -p "$seeds"
  local before
  before=$(ls "$seeds" | wc -l)
  "$binary" -merge=1 -timeout=10 "$seeds" "$corpus" >"$work/$name.merge.log" 2>&1 ||
    { echo "$name: merge failed (see $work/$name.merge.log)"; return 1; }
  echo "$name: $before seeds, now $(ls "$seeds" | wc -l), $(du -sb "$seeds" | cut -f1) bytes"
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
printf '%-24s %8s %12s %8s %7s %8s %8s %7s\n' target seconds executions exec/s edges features crashes faults
for t in "${targets[@]}"; do
  name=$(basename "$t")
  read -r executions micros edges features crashes faults <"$work/$name.result"
  [ "$micros" -gt 0 ] || micros=1
  printf '%-24s %8d %12d %8d %7d %8d %8d %7d\n' "$name" $((micros / 1000000)) "$executions" \
    $((executions * 1000000 / micros)) "$edges" "$features" "$crashes" "$faults"
  total_crashes=$((total_crashes + crashes))
done

if [ "$total_crashes" -gt 0 ]; then
  echo "crashing inputs and logs kept under $work/<target>/crashes; the faults:"
  for f in "$work"/*/faults; do sort "$f" | uniq -c | sed "s|^|  $(basename "$(dirname "$f")"): |"; done
  exit 1
fi
if [ "$merge" -eq 1 ]; then
  for t in "${targets[@]}"; do merge_one "$t"; done
fi
rm -rf "$work"
