#!/bin/bash
# Two BBSes in one league, each with its own data directory and its own
# binkd mailer on a free localhost port: A exports its packet into its
# mailer's outbox for B, A's mailer delivers it to B, B imports it and lists
# A's players in its league table. A packet altered on the way is rejected
# at B. Usage: binkd_league_test.sh VORREL DATA_DIR
set -u
VORREL=$(readlink -f "$1")
DATA=$(readlink -f "$2")
BINKD=$(command -v binkd || echo /usr/sbin/binkd)
[ -x "$BINKD" ] || { echo "binkd is not installed (apt-get install binkd)"; exit 1; }

WORK=$(mktemp -d /tmp/vorrel-binkd-XXXXXX)
B_PID=""
cleanup() {
  [ -n "$B_PID" ] && kill "$B_PID" 2>/dev/null && wait "$B_PID" 2>/dev/null
  # binkd may have forked: its pid file names the manager that listens.
  [ -f "$WORK/B/binkd.pid" ] && kill "$(cat "$WORK/B/binkd.pid")" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$WORK"/*/binkd.log; do echo "== $f"; tail -20 "$f"; done; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT_A=$(free_port)
PORT_B=$(free_port)
LINK_PASSWORD=linkpass$$

# bbs NAME ID ADDRESS PORT PEER_ADDRESS PEER_PORT
bbs() {
  local name=$1 id=$2 addr=$3 port=$4 peer=$5 peer_port=$6 dir=$WORK/$1
  mkdir -p "$dir"/data "$dir"/outb "$dir"/in "$dir"/in-insecure "$dir"/to-peer "$dir"/from-peer "$dir"/tmp
  cp "$DATA"/*.VRL "$DATA"/*.DAT "$DATA"/*.MAZ "$dir"/data/
  printf 'LEAGUE=Test League\nLEAGUE_BBS=%s\nLEAGUE_BBS_NAME=%s BBS\nLEAGUE_SECRET=league-secret-%s\n' \
    "$id" "$name" "$$" >"$dir"/data/vorrel.cfg
  chmod 600 "$dir"/data/vorrel.cfg
  cat >"$dir"/binkd.cfg <<CFG
domain fidonet $dir/outb 2
address $addr@fidonet
sysname "$name BBS"
sysop "Sysop $name"
location "Localhost"
nodeinfo 115200,TCP,BINKP
iport $port
oport $peer_port
inbound $dir/in
inbound-nonsecure $dir/in-insecure
temp-inbound $dir/tmp
pid-file $dir/binkd.pid
log $dir/binkd.log
loglevel 4
conlog 0
try 1
node $peer@fidonet 127.0.0.1:$peer_port $LINK_PASSWORD - $dir/to-peer $dir/from-peer
CFG
}
bbs A alpha 2:5020/1 "$PORT_A" 2:5020/2 "$PORT_B"
bbs B beta 2:5020/2 "$PORT_B" 2:5020/1 "$PORT_A"

# A's players: ANN leads, BOB's character is dead (counts 0, not listed).
python3 - "$WORK/A/data" <<'PY'
import struct, sys
def player(name, maze, points):
    r = bytearray(88)
    r[0:20] = name.ljust(20).encode()
    r[62:74] = b' ' * 12  # no equipment yet
    r[76:86] = b' ' * 10  # no play date yet
    struct.pack_into('<h', r, 20, maze)
    struct.pack_into('<f', r, 46, points)
    return bytes(r)
open(sys.argv[1] + '/VORREL.USR', 'wb').write(player('ANN', 1, 1234) + player('BOB', 0, 99))
PY

(cd "$WORK/B/data" && exec "$BINKD" -s -q "$WORK/B/binkd.cfg" </dev/null >/dev/null 2>&1) &
B_PID=$!
for i in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1',$PORT_B),1)" 2>/dev/null && break
  sleep 0.1
done

deliver() {  # A's mailer polls B once and sends A's outbox for B
  (cd "$WORK/A" && timeout 60 "$BINKD" -p -q -P 2:5020/2@fidonet "$WORK/A/binkd.cfg") ||
    fail "binkd at A could not deliver"
  for i in $(seq 100); do
    ls "$WORK"/B/from-peer/*.vlp >/dev/null 2>&1 && return
    sleep 0.1
  done
  fail "nothing arrived at B"
}

# 1. A good packet.
(cd "$WORK/A/data" && "$VORREL" --league-export "$WORK/A/to-peer") || fail "export at A"
deliver
[ -z "$(ls "$WORK/A/to-peer")" ] || fail "A's outbox still holds the packet"
(cd "$WORK/B/data" && "$VORREL" --league-import "$WORK/B/from-peer") || fail "import at B"
[ -z "$(ls "$WORK/B/from-peer" | grep -v rejected)" ] || fail "the imported packet was left in B's inbox"
python3 - "$WORK/B/data/VORREL.LEA" <<'PY' || fail "B's league file does not list A's players"
import sys
data = open(sys.argv[1], 'rb').read()
recs = [data[i:i+128] for i in range(0, len(data), 128)]
bbs = [r for r in recs if r[0:1] == b'B']
players = [r[17:37].decode().strip() for r in recs if r[0:1] == b'P']
assert any(b'A BBS' in r for r in bbs), bbs
assert players == ['ANN'], players
PY

# B's caller presses P: the league table follows B's own list.
printf 'B BBS\r\n\r\n\r\ndoor32.sys\r\n38400\r\n' >"$WORK/B/data/DOOR.CFG"
printf '0\r\n-1\r\n38400\r\nB BBS\r\n1\r\nDORA\r\nDORA\r\n20\r\n60\r\n1\r\n1\r\n' >"$WORK/B/data/door32.sys"
python3 "$(dirname "$0")/league_table_call.py" "$VORREL" "$WORK/B/data" \
  "League Table: Test League" "A BBS" "ANN                     1234" ||
  fail "B's scoreboard does not show A's players"

# 2. A packet altered on the way: one byte of A's next packet changes in
# A's outbox before the mailer sends it.
(cd "$WORK/A/data" && "$VORREL" --league-export "$WORK/A/to-peer") || fail "second export at A"
packet=$(ls "$WORK"/A/to-peer/*.vlp)
sed -i 's/^P\t1234\t/P\t9999\t/' "$packet"
deliver
(cd "$WORK/B/data" && "$VORREL" --league-import "$WORK/B/from-peer" 2>"$WORK/import.err")
grep -q "signature does not match" "$WORK/import.err" || fail "the altered packet was not refused: $(cat "$WORK/import.err")"
ls "$WORK"/B/from-peer/rejected/*.vlp >/dev/null 2>&1 || fail "the altered packet was not moved aside"
grep -q "league packet .* rejected" "$WORK/B/data/VORREL.ERR" || fail "no line in VORREL.ERR"
grep -q "league-secret" "$WORK/B/data/VORREL.ERR" "$WORK/import.err" && fail "the secret was written out"
echo "binkd league test passed"
