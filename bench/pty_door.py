# The remote call the bench scripts play: vorrel on a pseudo-terminal (the
# caller's line) in a scratch data directory, its output read here, and the
# pieces of a data directory put together by the file layouts.
import fcntl, os, pty, resource, select, struct, subprocess, termios, time

def text(s, n):
    return s.encode().ljust(n)[:n]

def player_record(name, maze, room, facing):
    """A stored character with a fresh roll's values, last played today."""
    rec = text(name, 20) + struct.pack("<10h", maze, room, facing, 14, 10, 11, 12, 13, 9, 69)
    rec += struct.pack("<h", 0) + struct.pack("<5f", 0, 0, 0, 0, 0) + text("Dagger", 6) + text("Leathr", 6)
    rec += struct.pack("<h", 20) + text(time.strftime("%m-%d-%Y"), 10) + struct.pack("<h", 0)
    assert len(rec) == 88
    return rec

class Maze:
    """A room file: rooms[r] holds north, south, east, west, contents, up, down, spare."""
    def __init__(self):
        self.rooms = [[0] * 8 for _ in range(430)]

    def link(self, a, way, b):
        i = {"N": 0, "S": 1, "E": 2, "W": 3}
        back = {"N": "S", "S": "N", "E": "W", "W": "E"}
        self.rooms[a][i[way]] = b
        self.rooms[b][i[back[way]]] = a

    def write(self, path):
        """Start room 1, goal 429, no password."""
        maze = b"".join(struct.pack("<8h", *self.rooms[r]) for r in range(1, 430))
        maze += struct.pack("<3h", 1, 429, 1) + b"B" + b"!" * 9
        open(path, "wb").write(maze)

# The walk the wire and screen benches play: round the loop and back, with
# turns and a few steps into walls.
LOOP_WALK = "8" * 38 + "6" + "8" + "6" + "8" * 38 + "4" + "8" + "4" + "8" * 5 + "2" + "8" * 5 + "4" + "8"

def write_loop_maze(work):
    """The benches' maze in `work`: rows 1 and 2 of the grid joined into one
    long loop, a chest every few rooms and a hole pair, so the view changes
    at every step; and a stored character in maze 1, room 1, facing east, so
    the walk is known."""
    maze = Maze()
    for r in range(1, 39):
        maze.link(r, "E", r + 1)
        maze.link(39 + r, "E", 40 + r)
    maze.link(39, "S", 78)
    maze.link(1, "S", 40)
    for r in range(5, 39, 6):
        maze.rooms[r][6] = -1
    maze.rooms[10][4], maze.rooms[300][5] = 300, 10
    maze.write(os.path.join(work, "1.MAZ"))
    open(os.path.join(work, "MAZES.DAT"), "wb").write(b"BENCH LOOP".ljust(30))
    open(os.path.join(work, "VORREL.USR"), "wb").write(player_record("BENCH CALLER", 1, 1, 2))

class Door:
    """One remote call: the door on a pseudo-terminal, the caller's side read
    here; with `console`, the door's standard I/O is a second one, the
    sysop's terminal, drained here and typed on with sysop()."""
    def __init__(self, vorrel, work, options=(), baud="2400", console=False,
                 spawn=subprocess.Popen):
        self.work = work
        self.master, self.slave = pty.openpty()
        drop = [""] * 35
        drop[0], drop[1], drop[4], drop[5], drop[26], drop[28] = (
            "BENCH CALLER", "0", "35", "COLOR", "8", os.ttyname(self.slave))
        open(os.path.join(work, "DOOR.SYS"), "w").write("\r\n".join(drop) + "\r\n")
        open(os.path.join(work, "vorrel.cfg.door"), "w").write(
            "BENCH BBS\r\nx\r\nx\r\n%s\r\n%s\r\n" % (os.path.join(work, "DOOR.SYS"), baud))
        env = dict(os.environ, VORREL_SEED="7")
        self.console = None
        io = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if console:
            self.console, tty = pty.openpty()
            fcntl.ioctl(tty, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env.update(TERM="xterm", SHELL="/bin/sh")
            io = dict(stdin=tty, stdout=tty, start_new_session=True)
        # The door's CPU: what the children reaped after this one started.
        self.before = resource.getrusage(resource.RUSAGE_CHILDREN)
        args = [vorrel] + list(options) + [os.path.join(work, "vorrel.cfg.door")]
        # `spawn` starts the door: Popen, or whatever starts it elsewhere (a
        # tmux pane) and returns an object with Popen's pid, poll and kill.
        self.proc = spawn(args, cwd=work, env=env, stderr=subprocess.DEVNULL, **io)
        if console:
            os.close(tty)
        self.received = bytearray()
        self.reads_at_send = -1

    def fail(self, what):
        log = os.path.join(self.work, "VORREL.ERR")
        why = open(log, errors="replace").read().strip() if os.path.exists(log) else "no error logged"
        if self.proc.poll() is None:
            self.proc.kill()
        raise SystemExit("%s (%s); last bytes: %r" % (what, why, bytes(self.received[-200:])))

    def pump(self, timeout):
        fds = [self.master] + ([self.console] if self.console is not None else [])
        r, _, _ = select.select(fds, [], [], timeout)
        if self.console in r:
            try:
                os.read(self.console, 65536)  # the sysop's screen, not counted
            except OSError:
                pass
            if self.master not in r:
                return True
        if not r:
            return False
        try:
            self.received.extend(os.read(self.master, 65536))
        except OSError:
            self.fail("the door hung up early")
        return True

    def reads(self):
        """The door's read() calls so far."""
        try:
            for line in open("/proc/%d/io" % self.proc.pid):
                if line.startswith("syscr:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    def cpu(self):
        """The door's user and system time so far, in seconds."""
        fields = open("/proc/%d/stat" % self.proc.pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def waiting(self):
        """The door has read every key and sits in poll() for the next."""
        if self.reads() <= self.reads_at_send:
            return False  # the key may still be on its way through the pty
        if struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]:
            return False
        try:
            return "poll" in open("/proc/%d/wchan" % self.proc.pid).read()
        except OSError:
            return False

    def settle(self, timeout=20.0):
        """Reads until the door waits for a key; returns the bytes read."""
        start = len(self.received)
        deadline = time.time() + timeout
        while True:
            if self.proc.poll() is not None:
                self.fail("the door ended")
            if time.time() > deadline:
                self.fail("the door did not come to rest")
            if self.pump(0.002):
                continue
            if self.waiting() and not self.pump(0):
                return bytes(self.received[start:])

    def send(self, keys):
        self.reads_at_send = self.reads()
        os.write(self.master, keys.encode())

    def sysop(self, keys):
        self.reads_at_send = self.reads()
        os.write(self.console, keys.encode())

    def shell_running(self):
        """The door has a child: the sysop's shell."""
        try:
            return bool(open("/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)).read().split())
        except OSError:
            return False

    def finish(self):
        """Quits, answering every pause; returns the door's CPU seconds. Q
        goes again each time the door falls quiet: at a pause it is the key
        that answers it, at the command prompt it quits."""
        self.send("Q ")
        deadline = time.time() + 20
        while self.proc.poll() is None and time.time() < deadline:
            if not self.pump(0.5):
                self.send("Q")
        if self.proc.poll() is None:
            self.fail("the door did not end after Q")
        self.proc.wait()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.close(self.master)
        os.close(self.slave)
        if self.console is not None:
            os.close(self.console)
        before = self.before
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
