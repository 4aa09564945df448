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

python3 - "$vorrel" "$root/data" "$top" "$turns" "${VORREL_TURN_PLAYERS:-1000 10000 100000}" <<'EOF'
import fcntl, os, pty, select, shutil, struct, subprocess, sys, termios, time

vorrel, data, top, turns, counts = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
tick = os.sysconf("SC_CLK_TCK")
names = ["RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL"]

def text(s, n):
    return s.encode().ljust(n)[:n]

def record(name, maze, room, facing):
    rec = text(name, 20) + struct.pack("<10h", maze, room, facing, 14, 10, 11, 12, 13, 9, 69)
    rec += struct.pack("<h", 0) + struct.pack("<5f", 0, 0, 0, 0, 0) + text("Dagger", 6) + text("Leathr", 6)
    rec += struct.pack("<h", 20) + text(time.strftime("%m-%d-%Y"), 10) + struct.pack("<h", 0)
    assert len(rec) == 88
    return rec

def prepare(work, players):
    os.makedirs(work)
    for n in names:
        shutil.copy(os.path.join(data, n), work)
    # Rooms 1, 2, 41 and 40 in a square; the goal (room 429) out of reach.
    rooms = [[0] * 8 for _ in range(430)]
    def link(a, way, b):
        i = {"N": 0, "S": 1, "E": 2, "W": 3}
        back = {"N": "S", "S": "N", "E": "W", "W": "E"}
        rooms[a][i[way]] = b
        rooms[b][i[back[way]]] = a
    link(1, "E", 2), link(2, "S", 41), link(41, "W", 40), link(40, "N", 1)
    maze = b"".join(struct.pack("<8h", *rooms[r]) for r in range(1, 430))
    maze += struct.pack("<3h", 1, 429, 1) + b"B" + b"!" * 9
    open(os.path.join(work, "1.MAZ"), "wb").write(maze)
    open(os.path.join(work, "MAZES.DAT"), "wb").write(b"BENCH SQUARE".ljust(30))
    # The caller first, in room 1 facing east; the others in rooms 100..429
    # of maze 1 and in mazes 2..9, so the view compares every one of them.
    with open(os.path.join(work, "VORREL.USR"), "wb") as f:
        f.write(record("BENCH CALLER", 1, 1, 2))
        for k in range(2, players + 1):
            f.write(record("PLAYER %d" % k, 1 + k % 9, 100 + k % 330, 1 + k % 4))

class Door:
    def __init__(self, work):
        self.work = work
        self.master, self.slave = pty.openpty()
        drop = [""] * 35
        drop[0], drop[1], drop[4], drop[5], drop[26], drop[28] = (
            "BENCH CALLER", "0", "35", "COLOR", "8", os.ttyname(self.slave))
        open(os.path.join(work, "DOOR.SYS"), "w").write("\r\n".join(drop) + "\r\n")
        open(os.path.join(work, "vorrel.cfg.door"), "w").write(
            "BENCH BBS\r\nx\r\nx\r\n%s\r\n38400\r\n" % os.path.join(work, "DOOR.SYS"))
        self.proc = subprocess.Popen([vorrel, os.path.join(work, "vorrel.cfg.door")], cwd=work,
                                     env=dict(os.environ, VORREL_SEED="7"),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.received = bytearray()
        self.reads_at_send = -1

    def fail(self, what):
        log = os.path.join(self.work, "VORREL.ERR")
        why = open(log, errors="replace").read().strip() if os.path.exists(log) else "no error logged"
        self.proc.kill()
        raise SystemExit("%s (%s); last bytes: %r" % (what, why, bytes(self.received[-200:])))

    def pump(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            self.received.extend(os.read(self.master, 65536))
        except OSError:
            self.fail("the door hung up early")
        return True

    def proc_field(self, name, key):
        try:
            for line in open("/proc/%d/%s" % (self.proc.pid, name)):
                if line.startswith(key):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    def cpu(self):
        """The door's user and system time so far, in seconds."""
        fields = open("/proc/%d/stat" % self.proc.pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick

    def waiting(self):
        """The door has read every key and sits in poll() for the next."""
        if self.proc_field("io", "syscr:") <= self.reads_at_send:
            return False
        if struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]:
            return False
        try:
            return "poll" in open("/proc/%d/wchan" % self.proc.pid).read()
        except OSError:
            return False

    def settle(self, timeout=60.0):
        deadline = time.time() + timeout
        while True:
            if self.proc.poll() is not None:
                self.fail("the door ended")
            if time.time() > deadline:
                self.fail("the door did not come to rest")
            if self.pump(0.002):
                continue
            if self.waiting() and not self.pump(0):
                return

    def send(self, keys):
        self.reads_at_send = self.proc_field("io", "syscr:")
        os.write(self.master, keys.encode())

    def walk(self, count, before_key=None):
        """CPU seconds per turn over `count` turns."""
        start = self.cpu()
        for k in range(count):
            if before_key:
                before_key(k)
            self.send("86"[k % 2])
            self.settle()
        return (self.cpu() - start) / count

    def finish(self):
        self.send("Q ")
        deadline = time.time() + 30
        while self.proc.poll() is None and time.time() < deadline:
            if not self.pump(0.5):
                self.send(" ")
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)
        os.close(self.slave)

print("turns per walk: %d (a step and a turn, by turns); CPU time of the door per turn" % turns)
print("%10s %14s %22s" % ("players", "quiet (ms)", "another node (ms)"))
for players in [int(c) for c in counts.split()]:
    work = os.path.join(top, str(players))
    prepare(work, players)
    door = Door(work)
    for answer in ["\r", " ", "n", " ", " "]:  # graphics, NUM LOCK, instructions, mailbox, title
        door.settle()
        door.send(answer)
    door.settle()
    # The session start wrote the caller's record: wait until that change is
    # old enough for the file's times to show the next one.
    time.sleep(3.5)
    quiet = door.walk(turns)
    users = os.open(os.path.join(work, "VORREL.USR"), os.O_WRONLY)
    def other_node_stores(k):
        # Record 2 rewritten in place, the same size: a room further on.
        os.pwrite(users, record("PLAYER 2", 3, 100 + k % 300, 1), 88)
    busy = door.walk(turns, other_node_stores)
    os.close(users)
    door.finish()
    print("%10d %14.3f %22.3f" % (players, quiet * 1000, busy * 1000))
    shutil.rmtree(work, ignore_errors=True)
EOF
