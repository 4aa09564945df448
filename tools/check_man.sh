#!/bin/sh
# Fails when groff or mandoc has anything to say about the manual pages
# given: groff with every warning category on, mandoc's lint from its
# warnings up; output thrown away.
for tool in groff mandoc; do
  command -v "$tool" >/dev/null || { echo "check_man.sh: $tool is not installed"; exit 1; }
done
out=$(groff -man -ww -z "$@" 2>&1; mandoc -T lint -W warning "$@" 2>&1)
[ -z "$out" ] && exit 0
printf '%s\n' "$out"
exit 1
