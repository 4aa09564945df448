#!/bin/bash
# A league over real binkd mailers on localhost. First five BBSes around a
# hub: each leaf links only to the hub, whose binkd listens; the leaves'
# binkd poll it. Then four other BBSes in a chain a - b - c - d, each
# polling the next. Every BBS plays a win and a kill-off (written through
# the game's own message writer); after the runs every BBS's table holds
# every other BBS and every BBS stored every other's announcements exactly
# once. A packet altered on the way is refused, and the hub's caller sees
# the table. Usage: binkd_league_test.sh VORREL LEAGUE_TOOL DATA_DIR
set -u
VORREL=$(readlink -f "$1")
TOOL=$(readlink -f "$2")
DATA=$(readlink -f "$3")
BINKD=$(command -v binkd || echo /usr/sbin/binkd)
[ -x "$BINKD" ] || { echo "binkd is not installed (apt-get install binkd)"; exit 1; }

WORK=$(mktemp -d /tmp/vorrel-binkd-XXXXXX)
cleanup() {
  for pidfile in "$WORK"/*/binkd.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$WORK"/*/binkd.log; do [ -f "$f" ] && { echo "== $f"; tail -5 "$f"; }; done; exit 1; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PASSWORD=linkpass$$
declare -A ADDR PORT

# bbs ID NUMBER: a data directory with a key, a binkd set-up, no links yet.
bbs() {
  local id=$1 dir=$WORK/$1
  ADDR[$id]=2:5020/$2
  PORT[$id]=$(free_port)
  mkdir -p "$dir"/data "$dir"/outb "$dir"/in "$dir"/in-insecure "$dir"/tmp
  printf 'LEAGUE=Test League\nLEAGUE_BBS=%s\nLEAGUE_BBS_NAME=%s BBS\nLEAGUE_MEMBERS=%s\n' \
    "$id" "$id" "$WORK/members" >"$dir"/data/vorrel.cfg
  (cd "$dir/data" && "$VORREL" --league-key) | tail -1 >>"$WORK/members" || fail "key of $id"
  [ "$(stat -c %a "$dir/data/VORREL.KEY")" = 600 ] || fail "$id's key is not mode 600"
  cat >"$dir"/binkd.cfg <<CFG
domain fidonet $dir/outb 2
address ${ADDR[$id]}@fidonet
sysname "$id BBS"
sysop "Sysop $id"
location "Localhost"
nodeinfo 115200,TCP,BINKP
iport ${PORT[$id]}
inbound $dir/in
inbound-nonsecure $dir/in-insecure
temp-inbound $dir/tmp
pid-file $dir/binkd.pid
log $dir/binkd.log
loglevel 4
conlog 0
try 1
CFG
  "$TOOL" announce "$dir/data" "$id PLAYER Solved Maze #1"
  "$TOOL" announce "$dir/data" "$id PLAYER killed off $id VICTIM"
}

# link A B: each BBS's outbox and inbox for the other, named in both its
# vorrel.cfg and its binkd.cfg.
link() {
  local a=$1 b=$2
  for pair in "$a $b" "$b $a"; do
    set -- $pair
    mkdir -p "$WORK/spool/$1/to-$2" "$WORK/spool/$1/from-$2"
    echo "LEAGUE_LINK=$2 $WORK/spool/$1/to-$2 $WORK/spool/$1/from-$2" >>"$WORK/$1/data/vorrel.cfg"
    echo "node ${ADDR[$2]}@fidonet 127.0.0.1:${PORT[$2]} $PASSWORD - $WORK/spool/$1/to-$2 $WORK/spool/$1/from-$2" >>"$WORK/$1/binkd.cfg"
  done
}

serve() {  # binkd of ID listening
  (cd "$WORK/$1" && exec "$BINKD" -s -q "$WORK/$1/binkd.cfg" </dev/null >/dev/null 2>&1) &
  for i in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',${PORT[$1]}),1)" 2>/dev/null && return
    sleep 0.1
  done
  fail "binkd of $1 does not listen"
}

poll() {  # binkd of A calls B once: both send what waits for the other
  (cd "$WORK/$1" && timeout 60 "$BINKD" -p -q -P "${ADDR[$2]}@fidonet" "$WORK/$1/binkd.cfg" </dev/null >/dev/null 2>&1) ||
    fail "binkd of $1 could not call $2"
}

run() {  # one --league-run, silent on success
  local out
  out=$(cd "$WORK/$1/data" && "$VORREL" --league-run 2>&1) || fail "--league-run at $1: $out"
  [ -z "$out" ] || fail "--league-run at $1 said: $out"
}

packet_bytes() { find "$WORK"/spool/*/to-* -maxdepth 1 -type f \( -name '*.vl2' -o -name '*.vlp' \) -printf '%s\n' | awk '{s+=$1} END {print s+0}'; }

check() {  # every BBS of the list holds every other, each announcement once
  for id in "$@"; do
    want_table=$(for o in "$@"; do [ "$o" != "$id" ] && echo "$o"; done | sort)
    got_table=$("$TOOL" table "$WORK/$id/data" | sort)
    [ "$got_table" = "$want_table" ] || fail "$id's table holds [$got_table]"
    want=$(for o in "$@"; do [ "$o" != "$id" ] && printf '%s PLAYER Solved Maze #1\n%s PLAYER killed off %s VICTIM\n' "$o" "$o" "$o"; done | sort)
    got=$("$TOOL" mail "$WORK/$id/data" | sort)
    [ "$got" = "$want" ] || fail "$id stored:
$got"
  done
}

# 1. Five BBSes around a hub.
STAR="hub leaf1 leaf2 leaf3 leaf4"
n=1
for id in $STAR; do bbs "$id" $n; n=$((n + 1)); done
for leaf in leaf1 leaf2 leaf3 leaf4; do link hub "$leaf"; done
serve hub
start=$(date +%s.%N)
bytes=0
for leaf in leaf1 leaf2 leaf3 leaf4; do run "$leaf"; done
bytes=$((bytes + $(packet_bytes)))
for leaf in leaf1 leaf2 leaf3 leaf4; do poll "$leaf" hub; done
run hub
bytes=$((bytes + $(packet_bytes)))
for leaf in leaf1 leaf2 leaf3 leaf4; do poll "$leaf" hub; run "$leaf"; done
end=$(date +%s.%N)
check $STAR
echo "five-BBS exchange around a hub: $bytes bytes of packets, $(echo "$end - $start" | bc) seconds"

# Another round: nothing new, nothing stored twice.
for leaf in leaf1 leaf2 leaf3 leaf4; do poll "$leaf" hub; done
run hub
for leaf in leaf1 leaf2 leaf3 leaf4; do poll "$leaf" hub; run "$leaf"; done
check $STAR

# A packet altered in leaf1's outbox is refused at the hub, and said so.
(cd "$WORK/leaf1/data" && "$VORREL" --league-export "$WORK/spool/leaf1/to-hub") || fail "export at leaf1"
sed -i 's/^From\tleaf1\tleaf1 BBS/From\tleaf1\tEVIL BBS/' "$WORK"/spool/leaf1/to-hub/*.vl2
poll leaf1 hub
(cd "$WORK/hub/data" && "$VORREL" --league-run 2>"$WORK/hub.err") && fail "the hub's run exited 0 on a rejected packet"
grep -q "signature does not match leaf1's key" "$WORK/hub.err" || fail "not refused: $(cat "$WORK/hub.err")"
grep -q "league packet .* rejected" "$WORK/hub/data/VORREL.ERR" || fail "no line in VORREL.ERR"

# The hub's caller presses P: the league table follows its own list.
cp "$DATA"/*.VRL "$DATA"/*.DAT "$DATA"/*.MAZ "$WORK/hub/data/"
printf 'hub BBS\r\n\r\n\r\ndoor32.sys\r\n38400\r\n' >"$WORK/hub/data/DOOR.CFG"
printf '0\r\n-1\r\n38400\r\nhub BBS\r\n1\r\nDORA\r\nDORA\r\n20\r\n60\r\n1\r\n1\r\n' >"$WORK/hub/data/door32.sys"
python3 "$(dirname "$0")/league_table_call.py" "$VORREL" "$WORK/hub/data" \
  "League Table: Test League" "leaf1 BBS" "leaf4 BBS" || fail "the hub's table is not shown"

# 2. Four BBSes in a chain: each calls the next.
CHAIN="ca cb cc cd"
for id in $CHAIN; do bbs "$id" $n; n=$((n + 1)); done
link ca cb
link cb cc
link cc cd
serve cb
serve cc
serve cd
for round in 1 2 3 4; do
  for id in $CHAIN; do run "$id"; done
  poll ca cb
  poll cb cc
  poll cc cd
done
for id in $CHAIN; do run "$id"; done
check $CHAIN
echo "binkd league test passed"
