#!/bin/bash
# Three BBSes in a chain, A - B - C, exchanging through folders. B's
# --league-run (which takes A's and C's packets, passes each on to the other
# and sends its own) is killed with SIGKILL at each call of every system call
# that touches a file, and then its data directory fills up under it; after
# each, normal runs follow. Every BBS must end with every other BBS's
# announcements stored exactly once, and no temporary file left anywhere.
# Usage: league_interrupted_test.sh VORREL LEAGUE_TOOL
set -u
VORREL=$(readlink -f "$1")
TOOL=$(readlink -f "$2")
command -v strace >/dev/null || { echo "strace is not installed (apt-get install strace)"; exit 1; }
WORK=$(mktemp -d /tmp/vorrel-interrupted-XXXXXX)
MOUNTED=""
cleanup() {
  [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The three BBSes once, with their keys, members file and announcements.
T=$WORK/template
mkdir -p "$T"/ab "$T"/ba "$T"/bc "$T"/cb
for id in a b c; do
  mkdir -p "$T/$id"
  case $id in
    a) links="LEAGUE_LINK=b ../ab ../ba" ;;
    b) links="LEAGUE_LINK=a ../ba ../ab
LEAGUE_LINK=c ../bc ../cb" ;;
    c) links="LEAGUE_LINK=b ../cb ../bc" ;;
  esac
  printf 'LEAGUE=Test League\nLEAGUE_BBS=%s\nLEAGUE_BBS_NAME=%s BBS\nLEAGUE_MEMBERS=../members\n%s\n' \
    "$id" "$id" "$links" >"$T/$id/vorrel.cfg"
  (cd "$T/$id" && "$VORREL" --league-key | tail -1) >>"$T/members" || fail "key of $id"
  "$TOOL" announce "$T/$id" "$id won the maze"
  "$TOOL" announce "$T/$id" "$id killed off a rival"
done
# A and C have sent their first packets: they wait in B's inboxes.
for id in a c; do (cd "$T/$id" && "$VORREL" --league-run) || fail "first run of $id"; done

run() { (cd "$W/$1" && "$VORREL" --league-run) || fail "$2: run of $1 failed"; }
# Normal runs until everything has gone round, then the checks.
settle_and_check() {
  local what=$1
  for round in 1 2 3; do run b "$what"; run a "$what"; run c "$what"; done
  for id in a b c; do
    want=$(for o in a b c; do [ "$o" != "$id" ] && printf '%s won the maze\n%s killed off a rival\n' "$o" "$o"; done | sort)
    got=$("$TOOL" mail "$W/$id" | sort)
    [ "$got" = "$want" ] || fail "$what: $id stored:
$got
instead of:
$want"
    table=$("$TOOL" table "$W/$id" | sort | tr '\n' ' ')
    [ "$table" = "$(for o in a b c; do [ "$o" != "$id" ] && printf '%s ' "$o"; done)" ] ||
      fail "$what: $id's table holds $table"
  done
  left=$(find "$W" -name '.vorrel-tmp' -o -name '*.tmp*' -o -name '*.new*' -o -name rejected)
  [ -z "$left" ] || fail "$what: left behind: $left"
}

kills=0
for call in openat write pwrite64 fsync rename unlink mkdir rmdir link chmod; do
  for n in $(seq 1 200); do
    W=$WORK/run
    rm -rf "$W"
    cp -a "$T" "$W"
    # (A sanitizer build's leak check cannot run under a tracer.)
    { (cd "$W/b" && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -f -o /dev/null -e trace="$call" \
      -e inject="$call":signal=SIGKILL:when="$n" "$VORREL" --league-run) >/dev/null 2>&1; } 2>/dev/null
    status=$?
    [ $status -eq 137 ] || { [ $status -eq 0 ] || fail "B's run, with $call $n killing it, exited $status"; break; }
    kills=$((kills + 1))
    settle_and_check "killed at $call call $n"
  done
done
[ $kills -gt 40 ] || fail "only $kills kills: the injection did not reach the run"
echo "$kills runs killed, each followed by normal runs: every announcement once"

# Two runs at once: the second waits for the first, then does its work,
# silent as ever.
W=$WORK/run
rm -rf "$W"
cp -a "$T" "$W"
flock "$W/b/VORREL.LLK" sleep 2 &
sleep 0.3
start=$(date +%s)
said=$(cd "$W/b" && "$VORREL" --league-run 2>&1) || fail "the second run at once failed: $said"
[ -z "$said" ] || fail "the second run at once said: $said"
[ $(( $(date +%s) - start )) -ge 1 ] || fail "the second run did not wait for the first"
wait
settle_and_check "two runs at once"

# A full data directory: B's data on a small file system, filled to within
# a few pages, for its run; then room again and normal runs.
if [ "$(id -u)" -ne 0 ]; then
  echo "full data directory: skipped (mounting a small file system needs root)"
  exit 0
fi
full=0
for pages in 0 1 2 3 4 6 8; do
  W=$WORK/run
  rm -rf "$W"
  cp -a "$T" "$W"
  mv "$W/b" "$W/b.files"
  mkdir "$W/b"
  mount -t tmpfs -o size=256k tmpfs "$W/b" || { echo "full data directory: skipped (no tmpfs)"; exit 0; }
  MOUNTED=$W/b
  cp -a "$W/b.files/." "$W/b/"
  fallocate -l $(( $(df --output=avail -B1 "$W/b" | tail -1) - pages * 4096 )) "$W/b/filler" 2>/dev/null ||
    dd if=/dev/zero of="$W/b/filler" bs=4096 count=$(( $(df --output=avail -B4096 "$W/b" | tail -1) - pages )) 2>/dev/null
  (cd "$W/b" && "$VORREL" --league-run) >/dev/null 2>"$WORK/full.err" && ok=1 || ok=0
  [ $ok -eq 1 ] || { full=$((full + 1)); grep -q "No space left on device" "$WORK/full.err" || fail "full with $pages pages: $(cat "$WORK/full.err")"; }
  rm -f "$W/b/filler"
  settle_and_check "data directory full with $pages pages free"
  cp -a "$W/b/." "$W/b.files/"
  umount "$W/b"
  MOUNTED=""
done
[ $full -gt 0 ] || fail "the data directory never ran full"
echo "$full runs on a full data directory, each followed by normal runs: every announcement once"
echo "league interrupted test passed"
