#!/usr/bin/env bash
# Prints how long `vorrel --bulletins` takes for a board of 10,000 players
# and 100,000 messages (a tenth of them the game's announcements, a few the
# league's), with a league of 20 BBSes: the whole run of the program, from
# start to exit, best and median of several runs. The target is under 100 ms.
# Usage: bench/bulletins.sh [build directory] [runs]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${2:-7}"
work="$(mktemp -d /tmp/vorrel-bench-bulletins-XXXXXX)"
# KEEP=1 keeps the generated data directory (for profiling) and names it.
if [ -n "${KEEP:-}" ]; then echo "data directory: $work"; else trap 'rm -rf "$work"' EXIT; fi
cp "$(dirname "$0")/../data/MAZES.DAT" "$work/"
exec python3 - "$build/vorrel" "$work" "$runs" <<'PY'
import os, random, struct, subprocess, sys, time
vorrel, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(26)

def text(s, width):
    return s.encode("cp437")[:width].ljust(width, b" ")

players = bytearray()
for n in range(10000):
    rec = bytearray(88)
    rec[0:20] = text(f"PLAYER {n:05d}", 20)
    struct.pack_into("<hhh", rec, 20, rng.randint(0, 3), rng.randint(1, 429), 1)
    struct.pack_into("<h", rec, 40, rng.randint(0, 9))
    struct.pack_into("<ffff", rec, 42, rng.randint(0, 5000), rng.randint(0, 99999), 10, 3)
    rec[62:74] = b"DaggerLeathr"
    struct.pack_into("<h", rec, 74, 20)
    rec[76:86] = b"12-31-2026"
    players += rec
open(os.path.join(work, "VORREL.USR"), "wb").write(players)

messages = bytearray()
for n in range(1, 100001):
    kind = n % 10
    to, frm, line1, line2 = "BOB", "ANN", "a message between players", ""
    if kind == 0:
        to, frm, line1 = "ALL", "Game Control", f"PLAYER {n % 10000:05d} Solved Maze #1 on 12-31-2026/12:00:00"
    elif kind == 5 and n % 100 == 5:
        to, frm, line1, line2 = "ALL", "League Control", f"ZED {n} killed off ABE on 12-30-2026", "  reported by Alpha BBS"
    rec = text(to, 20) + text(frm, 20) + b"12:00:00" + b"12-31-2026" + text(line1, 75) + text(line2, 75) + text("", 75) + struct.pack("<f", n)
    messages += rec
open(os.path.join(work, "VORREL.MSG"), "wb").write(messages)

league = bytearray()
def lrec(kind, body):
    return (kind + body).ljust(128, b" ")
league += lrec(b"O", b"beta".ljust(16) + b"1".ljust(20) + struct.pack("<f", 0))
for b in range(20):
    bid = f"bbs{b:02d}".encode()
    league += lrec(b"B", bid.ljust(16) + f"Board number {b}".encode().ljust(40) + b"5".ljust(20) + b"2026-12-30T08:00:00Z".ljust(20))
    for p in range(10):
        league += lrec(b"P", bid.ljust(16) + f"CALLER {b}-{p}".encode().ljust(20) + struct.pack("<f", 1000 - p) + struct.pack("<h", 1))
open(os.path.join(work, "VORREL.LEA"), "wb").write(league)
open(os.path.join(work, "vorrel.cfg"), "w").write(
    "LEAGUE=Bench League\nLEAGUE_BBS=beta\nLEAGUE_BBS_NAME=The Bench Board\nLEAGUE_SECRET=bench-secret\n")
os.mkdir(os.path.join(work, "www"))

times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run([vorrel, "--bulletins", "www"], cwd=work, check=True)
    times.append((time.perf_counter() - start) * 1000)
times.sort()
sizes = {f: os.path.getsize(os.path.join(work, "www", f)) for f in sorted(os.listdir(os.path.join(work, "www")))}
print(f"players 10000 ({len(players)} bytes), messages 100000 ({len(messages)} bytes), league BBSes 20")
print("files: " + ", ".join(f"{f} {n} bytes" for f, n in sizes.items()))
print(f"vorrel --bulletins over {runs} runs: best {times[0]:.1f} ms, median {times[len(times) // 2]:.1f} ms"
      f" (target under 100 ms: {'met' if times[len(times) // 2] < 100 else 'MISSED'})")
PY
