#!/usr/bin/env bash
# How many bytes a turn of play sends to the caller, and what that costs at
# 2400 bps. Plays a scripted walk of well over 50 turns through a corridor
# maze on a pseudo-terminal, as a remote caller, and prints the median and
# the largest turn in bytes and in seconds (10 bits a byte on the line).
#
# Usage: bench/wire_budget.sh [--keep DIR] [path/to/vorrel]   (default: build/vorrel)
# --keep DIR leaves the caller's bytes in DIR/caller.bytes and the data
# directory the door played in as DIR/work, so two builds can be compared
# byte for byte with cmp: run both with the clock frozen at one moment
# (FAKETIME='2026-12-21 12:00:00' LD_PRELOAD=.../libfaketime.so.1; the dice
# are fixed already). DOOR.SYS and vorrel.cfg.door differ by nature: they
# name this run's pseudo-terminal and folder.
# The display files come from data/; when data/ has none, plain stand-ins
# of the same line structure are used.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
keep=""
if [ "${1:-}" = "--keep" ]; then keep="$2"; shift 2; fi
vorrel="$(realpath "${1:-$root/build/vorrel}")"
if [ ! -x "$vorrel" ]; then
  echo "no vorrel at $vorrel (build it first, or pass its path)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$vorrel" "$root/data" "$work" "$keep" <<'EOF'
import os, pty, select, shutil, statistics, struct, subprocess, sys, time

vorrel, data, work, keep = sys.argv[1:5]

# Display files: the game's own, or stand-ins with the same line counts.
names = ["RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL", "INSTR.VRL"]
if all(os.path.exists(os.path.join(data, n)) for n in names):
    for n in names:
        shutil.copy(os.path.join(data, n), work)
    art = "data/"
else:
    counts = {"RMVIEWS.VRL": 36, "MONSTERS.VRL": 6, "SCR.VRL": 23, "SCR2.VRL": 23}
    for n in names:
        lines = ["\x1b[11;2HVIEW%02d" % k for k in range(1, counts.get(n, 2) + 1)]
        open(os.path.join(work, n), "wb").write(("\r\n".join(lines) + "\r\n").encode())
    art = "stand-ins"

# The maze: rows 1 and 2 of the grid joined into one long loop, a chest
# every few rooms and a hole pair, so the view changes at every step.
rooms = [[0] * 8 for _ in range(430)]
def link(a, way, b):
    i = {"N": 0, "S": 1, "E": 2, "W": 3}
    back = {"N": "S", "S": "N", "E": "W", "W": "E"}
    rooms[a][i[way]] = b
    rooms[b][i[back[way]]] = a
for r in range(1, 39):
    link(r, "E", r + 1)
    link(39 + r, "E", 40 + r)
link(39, "S", 78)
link(1, "S", 40)
for r in range(5, 39, 6):
    rooms[r][6] = -1
rooms[10][4], rooms[300][5] = 300, 10
maze = b"".join(struct.pack("<8h", *rooms[r]) for r in range(1, 430))
maze += struct.pack("<3h", 1, 429, 1) + b"B" + b"!" * 9
open(os.path.join(work, "1.MAZ"), "wb").write(maze)
open(os.path.join(work, "MAZES.DAT"), "wb").write(b"BENCH LOOP".ljust(30))

# A stored character in maze 1, room 1, facing east, so the walk is known.
def text(s, n):
    return s.encode().ljust(n)[:n]
rec = text("BENCH CALLER", 20) + struct.pack("<10h", 1, 1, 2, 14, 10, 11, 12, 13, 9, 69)
rec += struct.pack("<h", 0) + struct.pack("<5f", 0, 0, 0, 0, 0) + text("Dagger", 6) + text("Leathr", 6)
rec += struct.pack("<h", 20) + text(time.strftime("%m-%d-%Y"), 10) + struct.pack("<h", 0)
assert len(rec) == 88
open(os.path.join(work, "VORREL.USR"), "wb").write(rec)

master, slave = pty.openpty()
drop = [""] * 35
drop[0], drop[1], drop[4], drop[5], drop[26], drop[28] = "BENCH CALLER", "0", "35", "COLOR", "8", os.ttyname(slave)
open(os.path.join(work, "DOOR.SYS"), "w").write("\r\n".join(drop) + "\r\n")
open(os.path.join(work, "vorrel.cfg.door"), "w").write(
    "BENCH BBS\r\nx\r\nx\r\n%s\r\n2400\r\n" % os.path.join(work, "DOOR.SYS"))

env = dict(os.environ, VORREL_SEED="7")
proc = subprocess.Popen([vorrel, os.path.join(work, "vorrel.cfg.door")], cwd=work, env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

received = bytearray()
def read_until(marker, timeout=10.0):
    """Reads the caller's side until `marker` has arrived; returns the bytes read."""
    start = len(received)
    deadline = time.time() + timeout
    while marker not in received[start:]:
        left = deadline - time.time()
        if left <= 0 or proc.poll() is not None:
            log = os.path.join(work, "VORREL.ERR")
            why = open(log, errors="replace").read().strip() if os.path.exists(log) else "no error logged"
            raise SystemExit("no %r from the door (%s); last bytes: %r" % (marker, why, bytes(received[-200:])))
        r, _, _ = select.select([master], [], [], left)
        if r:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                raise SystemExit("the door hung up early")
            received.extend(chunk)
    return bytes(received[start:])

def send(keys):
    os.write(master, keys.encode())

prompt = b"\x1b[20;3HYour Command: "
read_until(b"(Y/n)"); send("\r")
read_until(b"continue: "); send(" ")
read_until(b"(y/N)"); send("n")
read_until(b"continue: "); send(" ")          # the mailbox
read_until(b"continue: "); send(" ")          # the title screen
first = read_until(prompt, 20)

# The walk: round the loop and back, with turns and a few steps into walls.
walk = "8" * 38 + "6" + "8" + "6" + "8" * 38 + "4" + "8" + "4" + "8" * 5 + "2" + "8" * 5 + "4" + "8"
turns = []
for key in walk:
    send(key)
    turns.append(len(read_until(prompt)))
send("Q ")
# The closing may stop at a page pause: any key goes on.
deadline = time.time() + 20
while proc.poll() is None and time.time() < deadline:
    r, _, _ = select.select([master], [], [], 0.5)
    if not r:
        send(" ")
    else:
        try:
            received.extend(os.read(master, 65536))
        except OSError:
            break
if proc.poll() is None:
    proc.kill()
    raise SystemExit("the door did not end after Q; last bytes: %r" % bytes(received[-300:]))
os.close(master)

median = statistics.median(turns)
largest = max(turns)
print("display files:   %s" % art)
print("turns:           %d" % len(turns))
print("first view:      %d bytes" % len(first))
print("median turn:     %d bytes  %.2f s at 2400 bps" % (median, median * 10 / 2400))
print("largest turn:    %d bytes  %.2f s at 2400 bps" % (largest, largest * 10 / 2400))
if keep:
    os.makedirs(keep, exist_ok=True)
    open(os.path.join(keep, "caller.bytes"), "wb").write(bytes(received))
    shutil.rmtree(os.path.join(keep, "work"), ignore_errors=True)
    shutil.copytree(work, os.path.join(keep, "work"))
    print("kept:            %s" % keep)
EOF
