#!/usr/bin/env bash
# What a turn of play costs the door in CPU time as the player file grows:
# 1,000, 10,000 and 100,000 players (or the counts given in
# VORREL_TURN_PLAYERS, blank-separated).
#
# For each count a remote caller plays on a pseudo-terminal in a scratch
# data directory whose player file holds that many records: the caller's
# own and the rest stored in rooms and mazes the walk never reaches. After
# the start the bench waits until the file's last change has settled (a few
# seconds), then plays TURNS turns (default 400: a step and a turn, round a
# square of four rooms) and prints the door's CPU time per turn, read from
# /proc before and after the walk. Then it plays TURNS more while it
# rewrites one stored record in place before every key, as another node
# storing its player does, and prints that figure too: there every turn
# must read the player file again. Target: under 1 ms a turn at every size
# while no other node writes.
#
#   bench/turn_cost.sh [path/to/vorrel] [TURNS]   (default: build/vorrel, 400)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
vorrel="$(realpath "${1:-$root/build/vorrel}")"
turns="${2:-400}"
[ -x "$vorrel" ] || { echo "no vorrel at $vorrel (build first, or pass its path)" >&2; exit 1; }
top="$(mktemp -d /tmp/vorrel_turns.XXXXXX)"
trap 'rm -rf "$top"' EXIT

python3 - "$vorrel" "$root/data" "$top" "$turns" "${VORREL_TURN_PLAYERS:-1000 10000 100000}" \
  "$root/bench" <<'EOF'
import os, shutil, sys, time

vorrel, data, top, turns, counts = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
sys.dont_write_bytecode = True  # nothing left in bench/
sys.path.insert(0, sys.argv[6])
from pty_door import Door, Maze, player_record

names = ["RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL"]

def prepare(work, players):
    os.makedirs(work)
    for n in names:
        shutil.copy(os.path.join(data, n), work)
    # Rooms 1, 2, 41 and 40 in a square; the goal (room 429) out of reach.
    maze = Maze()
    maze.link(1, "E", 2), maze.link(2, "S", 41), maze.link(41, "W", 40), maze.link(40, "N", 1)
    maze.write(os.path.join(work, "1.MAZ"))
    open(os.path.join(work, "MAZES.DAT"), "wb").write(b"BENCH SQUARE".ljust(30))
    # The caller first, in room 1 facing east; the others in rooms 100..429
    # of maze 1 and in mazes 2..9, where the walk never meets them.
    with open(os.path.join(work, "VORREL.USR"), "wb") as f:
        f.write(player_record("BENCH CALLER", 1, 1, 2))
        for k in range(2, players + 1):
            f.write(player_record("PLAYER %d" % k, 1 + k % 9, 100 + k % 330, 1 + k % 4))

def walk(door, count, before_key=None):
    """The door's CPU seconds per turn over `count` turns."""
    start = door.cpu()
    for k in range(count):
        if before_key:
            before_key(k)
        door.send("86"[k % 2])
        door.settle()
    return (door.cpu() - start) / count

print("turns per walk: %d (a step and a turn, by turns); CPU time of the door per turn" % turns)
print("%10s %14s %22s" % ("players", "quiet (ms)", "another node (ms)"))
for players in [int(c) for c in counts.split()]:
    work = os.path.join(top, str(players))
    prepare(work, players)
    door = Door(vorrel, work, baud="38400")
    for answer in ["\r", " ", "n", " ", " "]:  # graphics, NUM LOCK, instructions, mailbox, title
        door.settle(60)
        door.send(answer)
    door.settle(60)
    # The session start wrote the caller's record: wait until that change is
    # old enough for the file's times to show the next one.
    time.sleep(3.5)
    quiet = walk(door, turns)
    users = os.open(os.path.join(work, "VORREL.USR"), os.O_WRONLY)
    def other_node_stores(k):
        # Record 2 rewritten in place, the same size: a room further on.
        os.pwrite(users, player_record("PLAYER 2", 3, 100 + k % 300, 1), 88)
    busy = walk(door, turns, other_node_stores)
    os.close(users)
    door.finish()
    print("%10d %14.3f %22.3f" % (players, quiet * 1000, busy * 1000))
    shutil.rmtree(work, ignore_errors=True)
EOF
