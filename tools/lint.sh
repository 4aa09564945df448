#!/usr/bin/env bash
# The source checks, each failing on any finding: clang-format over every
# C++ source and test (the layout in .clang-format), clang-tidy over every
# program source and header (the checks in .clang-tidy), with the compile
# commands of the build folder given, and the layers: no program folder
# includes a header of a folder above it.
# Usage: lint.sh BUILD_FOLDER JOBS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=$2
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json"; exit 1; }

# The C++ files under the folders given.
sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort; }

# Every folder with a CMakeLists.txt holds sources; tests/ holds the tests.
mapfile -t folders < <(find . -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' |
                       sed 's|^\./||' | grep -v '^build' | sort)
program_folders=()
for f in "${folders[@]}"; do [ "$f" = tests ] || program_folders+=("$f"); done

status=0
mapfile -t format_files < <(sources "${folders[@]}")
echo "clang-format: ${#format_files[@]} files"
clang-format --dry-run -Werror "${format_files[@]}" || status=1

# One file a process, each file's findings printed together, without
# clang-tidy's count of the warnings it did not show.
mapfile -t tidy_files < <(sources "${program_folders[@]}")
echo "clang-tidy: ${#tidy_files[@]} files"
printf '%s\n' "${tidy_files[@]}" |
  xargs -P "$jobs" -I{} sh -c '
    out=$(clang-tidy -p "$1" --quiet "$2" 2>&1) && exit 0
    printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$"
    exit 1' sh "$build" {} || status=1

# What each program folder may include besides its own headers: the layers
# below it (README.md, "Layout").
declare -A below=(
  [machine]=""
  [term]="machine"
  [nodes]="machine term"
  [mazefile]="machine"
  [door]="machine term"
  [players]="machine term mazefile door"
  [league]="machine term mazefile door players"
  [game]="machine term nodes mazefile door players league"
  [editor]="machine term mazefile"
  [fuzz]="machine term nodes mazefile door players league tests"
)
layers=0
for f in "${program_folders[@]}"; do
  [ -n "${below[$f]+set}" ] || { echo "layers: $f/ is not in tools/lint.sh's table"; layers=1; continue; }
  while IFS=: read -r file line include; do
    used=${include#*\"}; used=${used%%/*}
    case " $f ${below[$f]} " in *" $used "*) ;; *)
      echo "$file:$line: $f/ includes $used/, a layer above it or beside it"; layers=1 ;; esac
  done < <(grep -rnE '^#include "[a-z_]+/' "$f" --include='*.cpp' --include='*.h' || true)
done
echo "layers: ${#program_folders[@]} folders"
[ "$layers" = 0 ] || status=1

[ "$status" = 0 ] && echo "lint: clean"
exit "$status"
