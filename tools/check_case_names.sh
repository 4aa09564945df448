#!/bin/sh
# Fails when a test program lists a parameterised case as raw memory
# (GoogleTest's "N-byte object <..>", printed for a type without PrintTo).
status=0
for program in "$@"; do
  dumps=$("$program" --gtest_list_tests | grep -- '-byte object <')
  if [ -n "$dumps" ]; then
    echo "$program lists cases as bytes; give their type a PrintTo:"
    printf '%s\n' "$dumps" | cut -c1-160
    status=1
  fi
done
exit $status
