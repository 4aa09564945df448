#!/usr/bin/env bash
# The two source checks, each failing on any finding: clang-format over
# every C++ source and test (the layout in .clang-format), and clang-tidy
# over every program source and header (the checks in .clang-tidy), with the
# compile commands of the build folder given.
# Usage: lint.sh BUILD_FOLDER JOBS
#
# Files named in tools/lint-pending are left out of the check they are
# listed for; see there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=$2
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json"; exit 1; }

# The pending files of one check ("format" or "tidy").
pending() { sed -n "s/^$1[[:space:]]\{1,\}\([^[:space:]#]*\).*/\1/p" tools/lint-pending; }
# The C++ files under the folders given, less those pending for the check.
sources() {
  local check=$1
  shift
  find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort | grep -vxF -f <(pending "$check"; echo /)
}

# Every folder with a CMakeLists.txt holds sources; tests/ holds the tests.
mapfile -t folders < <(find . -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' |
                       sed 's|^\./||' | grep -v '^build' | sort)
program_folders=()
for f in "${folders[@]}"; do [ "$f" = tests ] || program_folders+=("$f"); done

status=0
mapfile -t format_files < <(sources format "${folders[@]}")
echo "clang-format: ${#format_files[@]} files"
clang-format --dry-run -Werror "${format_files[@]}" || status=1

# One file a process, each file's findings printed together, without
# clang-tidy's count of the warnings it did not show.
mapfile -t tidy_files < <(sources tidy "${program_folders[@]}")
echo "clang-tidy: ${#tidy_files[@]} files"
printf '%s\n' "${tidy_files[@]}" |
  xargs -P "$jobs" -I{} sh -c '
    out=$(clang-tidy -p "$1" --quiet "$2" 2>&1) && exit 0
    printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$"
    exit 1' sh "$build" {} || status=1

[ "$status" = 0 ] && echo "lint: clean"
exit "$status"
