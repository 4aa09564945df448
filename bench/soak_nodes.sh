#!/bin/sh
# A soak of real doors on several nodes: MINUTES of NODES vorrel processes
# on one data directory, with scripted callers that keep calling; then the
# files, the victories and kill-off announcements, the processes and the
# doors' memory are checked, and the figures printed (bench/soak_nodes.py
# says what is done and checked). Its own faults run too: a random node
# stopped for 15 s at random moments, and the doors' wall clock stepped
# forward 6 minutes and back an hour. Exit status 1 on a fault.
#
#   bench/soak_nodes.sh MINUTES NODES [BUILD_DIR]      (build first: make build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 MINUTES NODES [BUILD_DIR]" >&2; exit 2; }
exec python3 "$here/bench/soak_nodes.py" "$1" "$2" --build "${3:-$here/build}" --stops --clock-steps
