#!/bin/sh
# Fails when groff has anything to say about the manual pages given: every
# warning category on, output thrown away.
command -v groff >/dev/null || { echo "check_man.sh: groff is not installed"; exit 1; }
out=$(groff -man -ww -z "$@" 2>&1)
[ -z "$out" ] && exit 0
printf '%s\n' "$out"
exit 1
