#!/usr/bin/env python3
"""A soak of real doors: NODES vorrel processes at a time on one data
directory for MINUTES, with scripted callers that keep calling.

Half the nodes (the odd ones) run the door under --stdio on a pseudo-
terminal; the others hand it a TCP socket through a DOOR32.SYS (comm type
2, telnet), with a pseudo-terminal as the sysop's screen. Every caller plays
maze 1, a small maze with two monsters that every character shares, so the
callers meet each other's characters, stored and playing. A call is a new
player or a returning one (three calls a day each), then random commands:
steps and turns, fights with monsters and with characters, retreats,
healing, mail sent and deleted, the mailbox, the scoreboard; it ends by
quitting, or at a random moment by a hang-up or a SIGKILL.

Afterwards it checks that every file parses, that no record is torn or
duplicated, that every message confirmed sent and not deleted is there
once, that every victory over a stored character a caller saw on its screen
matches exactly one "killed off" announcement and every announcement one
victory, that every door ended, and that no door's memory (RSS) passed the
bound or grew over the run. It prints the figures and exits 1 on a fault;
the data directory, with victories.log (every victory over a character
each caller saw), is kept then, or with --keep.

  bench/soak_nodes.py MINUTES NODES [--build DIR] [--keep] [--seed N]

While it runs, kill -USR1 on its process prints the stack of every thread.
"""

from __future__ import annotations

import argparse
import faulthandler
import collections
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

ROOMS = 429
PLAYER_LENGTH = 88
MESSAGE_LENGTH = 287
EMPTY_SLOT = "[>EMPTY<]"
RSS_BOUND_KB = 48 * 1024  # a door holds a few screens and one maze: far below this
RSS_GROWTH_KB = 2 * 1024  # late calls against early ones, and within a call
WAIT = 30.0  # seconds for a prompt; eight doors and the checks share the machine
PLAYS_A_DAY = 3

MONSTER_ROOMS = {3: 1, 42: 2}  # an Ogre and a Troll
COMMANDS = [("8", 30), ("6", 10), ("4", 10), ("2", 6), ("F", 18), ("0", 4), ("H", 4),
            ("M", 5), ("C", 4), ("P", 3), ("L", 1)]


def write_maze(d: str) -> None:
    """Maze 1: rooms 1 2 3 over 40 41 42, all open, monsters in two, the
    goal out of reach, so that no game is won and everyone meets."""
    rooms = [[0] * 8 for _ in range(ROOMS + 1)]

    def east(a, b):
        rooms[a][2], rooms[b][3] = b, a

    def south(a, b):
        rooms[a][1], rooms[b][0] = b, a

    east(1, 2), east(2, 3), east(40, 41), east(41, 42)
    south(1, 40), south(2, 41), south(3, 42)
    for r, kind in MONSTER_ROOMS.items():
        rooms[r][6] = kind
    data = b"".join(struct.pack("<8h", *rooms[r]) for r in range(1, ROOMS + 1))
    header = struct.pack("<3h", 1, ROOMS, 1) + bytes([ord(" ") + 1] * 10)
    with open(os.path.join(d, "1.MAZ"), "wb") as f:
        f.write(data + header)
    with open(os.path.join(d, "MAZES.DAT"), "wb") as f:
        f.write(b"SOAK ROOMS".ljust(30))


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = collections.Counter()
        self.victories = collections.Counter()  # (attacker, victim) seen on screens
        self.sent = {}  # tag -> "sure" or "maybe"
        self.deleted = {}  # tag -> "sure" or "maybe"
        self.rss = []  # (call start time, largest KB, first KB, last KB)
        self.doors = []  # every door's process
        self.problems = []
        self.log = None  # each victory over a character, as each caller saw it
        self.entries = collections.Counter()  # name -> characters started in the maze

    def add_entry(self, name):
        with self.lock:
            self.entries[name] += 1

    def add(self, key, n=1):
        with self.lock:
            self.counts[key] += n

    def problem(self, what):
        with self.lock:
            self.problems.append(what)


class Line:
    """The caller's end of a door's line: bytes in and out; telnet commands
    are stripped on a telnet line and CR goes as CR NUL."""

    def __init__(self, fd: int, telnet: bool):
        self.fd = fd
        self.telnet = telnet
        self.iac = b""
        self.closed = False

    def send(self, keys: str) -> bool:
        if self.fd < 0:
            return False
        data = keys.encode("latin-1")
        if self.telnet:
            data = data.replace(b"\r", b"\r\0")
        try:
            os.write(self.fd, data)
            return True
        except OSError:
            return False

    def read(self, timeout: float) -> bytes | None:
        """What has arrived within `timeout`; None once the door has gone."""
        if self.closed or self.fd < 0:
            return None
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return None
        return self.strip(data) if self.telnet else data

    def strip(self, data: bytes) -> bytes:
        data = self.iac + data
        self.iac = b""
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b != 0xFF:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self.iac = data[i:]
                break
            cmd = data[i + 1]
            if cmd == 0xFF:
                out.append(0xFF)
                i += 2
            elif cmd in (0xFB, 0xFC, 0xFD, 0xFE):
                if i + 2 >= len(data):
                    self.iac = data[i:]
                    break
                i += 3
            elif cmd == 0xFA:  # subnegotiation to IAC SE
                end = data.find(b"\xff\xf0", i + 2)
                if end < 0:
                    self.iac = data[i:]
                    break
                i = end + 2
            else:
                i += 2
        return bytes(out)

    def close(self):
        # Once only: a descriptor number closed twice may by then be another
        # node's.
        self.closed = True
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Door:
    """One vorrel process for one call."""

    def __init__(self, node: int, name: str, data: str, build: str, seed: int):
        self.node = node
        node_dir = os.path.join(data, "nodes", str(node))
        os.makedirs(node_dir, exist_ok=True)
        self.telnet = node % 2 == 0
        door32 = os.path.join(node_dir, "door32.sys")
        with open(os.path.join(node_dir, "DOOR.CFG"), "w") as f:
            f.write(f"Soak BBS\r\nx\r\nx\r\n{door32}\r\n38400\r\n")
        master, slave = os.openpty()
        args = [os.path.join(build, "vorrel")]
        pass_fds = ()
        call_fd = -1
        if self.telnet:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            caller = socket.create_connection(listener.getsockname())
            door_end, _ = listener.accept()
            listener.close()
            call_fd = door_end.detach()
            handle, comm = call_fd, 2
            self.line = Line(caller.detach(), telnet=True)
            pass_fds = (call_fd,)
        else:
            handle, comm = -1, 2
            args.append("--stdio")
            self.line = Line(master, telnet=False)
        args.append(os.path.join(node_dir, "DOOR.CFG"))
        with open(door32, "w") as f:
            f.write(f"{comm}\r\n{handle}\r\n38400\r\nSoak BBS\r\n1\r\n{name}\r\n{name}\r\n"
                    f"20\r\n60\r\n1\r\n{node}\r\n")
        env = dict(os.environ, TERM="xterm", VORREL_SEED=str(seed), **FAULTS.env())
        self.err = open(os.path.join(node_dir, "door.stderr"), "ab")
        # setsid -c: a session of its own with the pseudo-terminal as its
        # controlling terminal, as a BBS starts a door, so that closing it is
        # a hang-up.
        self.proc = subprocess.Popen(["setsid", "-c"] + args, stdin=slave, stdout=slave,
                                     stderr=self.err, cwd=data, env=env, pass_fds=pass_fds,
                                     close_fds=True)
        os.close(slave)
        if call_fd >= 0:
            os.close(call_fd)
        self.console = master if self.telnet else None  # the sysop's screen, drained

    def drain_console(self):
        if self.console is None:
            return
        while True:
            ready, _, _ = select.select([self.console], [], [], 0)
            if not ready:
                return
            try:
                if not os.read(self.console, 65536):
                    return
            except OSError:
                return

    def rss_kb(self) -> int:
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def hang_up(self):
        self.line.close()
        if self.console is not None and not self.telnet:
            self.console = None

    def finish(self, timeout: float) -> bool:
        """Waits for the door to end; True when it did."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.drain_console()
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        ended = self.proc.poll() is not None
        self.line.close()
        if self.console is not None:
            try:
                os.close(self.console)
            except OSError:
                pass
            self.console = None
        self.err.close()
        return ended


PROMPTS = [
    "Continue anyway? (Y/n) ", "Would you like instructions? (y/N) ", "(N/r/a): ",
    "(N/d/r/a): ", " to continue: ", "Maze # to run: ", "Your Command: ",
    "Q to Quit or A for ALL): ", "1> ", "2> ", "3> ", "(Y/n/Abort): ",
]
FIGHT_PROMPT = b"\x1b[20;17H"  # the fight waits for its key there, with no text
SGR_ONLY = re.compile(rb"(\x1b\[[0-9;]*m)*")
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
TAG = re.compile(r"soak note (\d+-\d+)")
FROM = re.compile(r"From: (\S+)")
VICTORY = re.compile(rb"You defeated ([^!\x1b\r\n]{1,20})!")
# a call that is sent back by design
REFUSED = re.compile(rb"You cannot play anymore today|already playing on another node")
# what the status row says while another node holds the data files
WAITING_FOR_NODE = b"Another node is using the game"


class Faults:
    """The soak's own faults: a random node stopped (SIGSTOP) for STOP_SECONDS
    at random moments, as a debugger, job control or a paused machine stops
    a door that may hold the data lock; and the wall clock stepped forward
    six minutes and back an hour (libfaketime reading a file each call,
    the monotonic clock left alone)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.stops = 0
        self.stopped_pid = 0
        self.stop_ended = -1e9
        self.clock_file = None  # libfaketime's offset file, when the clock is stepped
        self.steps = []

    def excuses(self, pid: int, tail: bytes) -> bool:
        """Whether a door's silence is the stop's doing: it is the stopped
        door, or it said it waits for another node while one was stopped."""
        with self.lock:
            recent = self.stopped_pid != 0 or time.monotonic() - self.stop_ended < 6
            return pid == self.stopped_pid or (recent and WAITING_FOR_NODE in tail)

    def env(self) -> dict:
        if not self.clock_file:
            return {}
        return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE": self.clock_file,
                "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}

    def step_clock(self, offset: str):
        with open(self.clock_file + ".new", "w") as f:
            f.write(offset + "\n")
        os.replace(self.clock_file + ".new", self.clock_file)
        self.steps.append(offset)

    def run(self, stats: Stats, rng: random.Random, start: float, deadline: float,
            stops: bool, clock_steps: bool):
        steps = [(start + (deadline - start) / 3, "+360"), (start + 2 * (deadline - start) / 3,
                                                           "-3240")] if clock_steps else []
        next_stop = start + rng.uniform(10, 40)
        while time.monotonic() < deadline:
            now = time.monotonic()
            if steps and now >= steps[0][0]:
                self.step_clock(steps.pop(0)[1])
            if stops and now >= next_stop:
                self.stop_one(stats, rng)
                next_stop = time.monotonic() + rng.uniform(10, 40)
            time.sleep(0.2)

    def stop_one(self, stats: Stats, rng: random.Random):
        with stats.lock:
            running = [p for p in stats.doors if p.poll() is None]
        if not running:
            return
        proc = rng.choice(running)
        try:
            os.kill(proc.pid, signal.SIGSTOP)
        except OSError:
            return
        with self.lock:
            self.stopped_pid = proc.pid
            self.stops += 1
        time.sleep(STOP_SECONDS)
        try:
            os.kill(proc.pid, signal.SIGCONT)
        except OSError:
            pass
        with self.lock:
            self.stopped_pid = 0
            self.stop_ended = time.monotonic()
        stats.add("nodes stopped")


FAULTS = Faults()
STOP_SECONDS = 15
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class Caller:
    """The scripted callers of one node, one call after another."""

    def __init__(self, node: int, args, stats: Stats, data: str, deadline: float):
        self.node = node
        self.args = args
        self.stats = stats
        self.data = data
        self.deadline = deadline
        self.rng = random.Random(args.seed * 100 + node)
        self.players = []  # [name, calls made]
        self.made = 0
        self.notes = 0
        self.session = None

    def describe(self) -> str:
        s = self.session
        if s is None:
            return f"node {self.node}: no call"
        tail = bytes(s.seen[-400:]).decode("latin-1", "replace")
        return (f"node {self.node}: {s.name}, turn {s.turns}, after {s.last_prompt!r}, "
                f"door {'running' if s.door.proc.poll() is None else 'ended'}: ...{tail!r}")

    def next_name(self) -> str:
        usable = [p for p in self.players if p[1] < PLAYS_A_DAY]
        if usable and self.rng.random() < 0.6:
            p = self.rng.choice(usable)
            self.stats.add("returning calls")
        else:
            self.made += 1
            p = [f"N{self.node}{self.made:03d}", 0]  # one word, at most 7 letters
            self.players.append(p)
            self.stats.add("new players")
        p[1] += 1
        return p[0]

    def run(self):
        while time.monotonic() < self.deadline:
            try:
                self.call()
            except Exception as e:  # a fault of the script: report, go on
                self.stats.problem(f"node {self.node}: the script failed: {e!r}")
                time.sleep(1)

    def call(self):
        name = self.next_name()
        door = Door(self.node, name, self.data, self.args.build, self.rng.randrange(1 << 30))
        self.stats.add("calls")
        with self.stats.lock:
            self.stats.doors.append(door.proc)
        try:
            self.play(door, name)
        finally:
            if door.proc.poll() is None and not door.finish(WAIT):
                self.stats.problem(f"node {self.node}: the door of {name} did not end")
                self.stats.add("processes left")
                door.proc.kill()
                door.proc.wait()

    def play(self, door: Door, name: str):
        session = Session(self, door, name)
        self.session = session
        rss = []
        sampler_stop = threading.Event()

        def sample():
            while not sampler_stop.wait(0.25):
                kb = door.rss_kb()
                if kb:
                    rss.append(kb)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        how = session.play()
        sampler_stop.set()
        sampler.join()
        if rss:
            with self.stats.lock:
                self.stats.rss.append((time.monotonic(), max(rss), rss[0], rss[-1], len(rss)))
        self.stats.add(how)
        if not door.finish(WAIT):
            self.stats.problem(f"node {self.node}: the door of {name} ({how}) did not end")
            self.stats.add("processes left")
            door.proc.kill()
            door.proc.wait()
        session.log_victories()


class Session:
    def __init__(self, caller: Caller, door: Door, name: str):
        self.caller = caller
        self.door = door
        self.name = name
        self.rng = caller.rng
        self.stats = caller.stats
        self.seen = bytearray()  # everything the caller's screen was sent
        self.mark = 0
        self.turns = 0
        self.fate = self.rng.choices(["quit", "hang-up", "kill"], [70, 15, 15])[0]
        self.end_turn = self.rng.randint(3, 120)
        self.pending_note = None  # a message being composed: its tag
        self.last_prompt = ""
        self.last_data = time.monotonic()
        self.stops_seen = FAULTS.stops  # how many nodes had been stopped when the call began

    # -- the line ---------------------------------------------------------
    def send(self, keys: str):
        self.mark = len(self.seen)
        self.door.line.send(keys)

    def pump(self, timeout: float) -> bool:
        data = self.door.line.read(timeout)
        self.door.drain_console()
        if data is None:
            return False
        if data:
            self.seen += data
            self.last_data = time.monotonic()
        return True

    def wait_prompt(self) -> str | None:
        """The prompt the door now waits at, once it has come since the last
        keys; None when the door has gone or nothing came in time."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            tail = bytes(self.seen[self.mark:])
            prompt = self.waiting_at(tail)
            if prompt is not None:
                # the door waits there if nothing more comes
                if not self.pump(0.03):
                    return None
                if len(self.seen) == self.mark + len(tail):
                    return prompt
                continue
            if b"You cannot play anymore today" in tail:
                return None
            if not self.pump(0.2):
                return None
            if (self.last_prompt == "Your Command: " and FIGHT_PROMPT not in tail
                    and time.monotonic() - self.last_data > 5
                    and not FAULTS.excuses(self.door.proc.pid, tail)):
                # every command key draws something, a beep and the prompt
                # at the least: a key that draws nothing is a fault
                self.stats.add("silent keys")
                self.stats.problem(f"{self.caller.describe()} (a key drew nothing in 5 s)")
                return "Your Command: "
        return None

    def waiting_at(self, tail: bytes) -> str | None:
        """The prompt `tail` (what came since the keys) ends at, if any."""
        text = ANSI.sub(b"", tail[-400:]).decode("latin-1")
        best, at = None, -1
        for p in PROMPTS:
            i = text.rfind(p)
            if i > at:
                best, at = p, i
        if best is not None and len(text) - at - len(best) <= 2:
            return best
        # The fight's key is read with no text, the cursor behind the
        # command prompt; a key it does not take places the cursor again.
        recent = bytes(self.seen[-800:])
        at_fight = recent.rfind(FIGHT_PROMPT)
        if (tail and at_fight >= 0 and b"His Hpts:" in recent[:at_fight]
                and SGR_ONLY.fullmatch(recent[at_fight + len(FIGHT_PROMPT):])):
            return "fight"
        return None

    # -- one call ---------------------------------------------------------
    def play(self) -> str:
        while True:
            prompt = self.wait_prompt()
            if prompt is None:
                how = self.ended()
                if how != "ended":
                    return how
                if REFUSED.search(bytes(self.seen)):
                    return "refused"
                if b"reloads . . ." in self.seen:
                    return "game over"  # a death: the game's own end
                # the door ended the call by itself, unasked, with no end of
                # the game's
                self.stats.problem(f"{self.caller.describe()} (the session ended by itself)")
                if self.stops_seen != FAULTS.stops:
                    self.stats.add("lost to a stuck node")
                return "lost"
            if self.turns >= self.end_turn or time.monotonic() > self.caller.deadline:
                if self.fate != "quit" and prompt in ("Your Command: ", "fight"):
                    return self.cut_off(prompt)
                if prompt == "Your Command: ":
                    self.send("Q")
                    return self.closing()
            self.answer(prompt)

    def answer(self, prompt: str):
        self.last_prompt = prompt
        if prompt == "Continue anyway? (Y/n) ":
            self.send("\r")
        elif prompt == "Would you like instructions? (y/N) ":
            self.send("n")
        elif prompt == " to continue: ":
            self.send(" ")
        elif prompt == "Maze # to run: ":
            # asked only when the player has no character in a maze: this
            # starts one
            self.stats.add_entry(self.name)
            self.send("1\r")
        elif prompt == "(N/r/a): ":
            self.send("N")
        elif prompt == "(N/d/r/a): ":
            self.read_own_message()
        elif prompt == "Q to Quit or A for ALL): ":
            self.recipient()
        elif prompt in ("1> ", "2> ", "3> "):
            line = f"soak note {self.pending_note} from {self.name}" if prompt == "1> " else ""
            self.send(line + "\r")
        elif prompt == "(Y/n/Abort): ":
            self.send("Y")
            if self.wait_prompt() == "Your Command: ":
                self.note_sent("sure")
            else:
                self.note_sent("maybe")
            self.pending_note = None
            # the command prompt is on screen: answer it next
            self.mark = max(0, len(self.seen) - 60)
        elif prompt == "fight":
            self.send("R" if self.rng.random() < 0.1 else "F")
        elif prompt == "Your Command: ":
            self.command()

    def command(self):
        keys, weights = zip(*COMMANDS)
        key = self.rng.choices(keys, weights)[0]
        self.turns += 1
        self.stats.add("turns")
        self.send(key)

    def recipient(self):
        if self.pending_note is not None:  # asked again: the name was not found
            self.send("Q\r")
            self.pending_note = None
            return
        self.caller.notes += 1
        self.pending_note = f"{self.caller.node}-{self.caller.notes}"
        others = [f"N{n}{k:03d}" for n in range(1, self.caller.args.nodes + 1)
                  for k in range(1, 4) if n != self.caller.node]
        to = "A" if self.rng.random() < 0.4 or not others else self.rng.choice(others)
        self.send(to + "\r")

    def note_sent(self, how: str):
        with self.stats.lock:
            self.stats.sent[self.pending_note] = how

    def read_own_message(self):
        """A message the player may delete: one of the soak's own notes is
        deleted half the time; the game's announcements are kept."""
        shown = ANSI.sub(b"", bytes(self.seen[self.mark:])).decode("latin-1")
        tag = TAG.findall(shown)
        sender = FROM.findall(shown)
        if tag and sender and sender[-1] != "Game" and self.rng.random() < 0.5:
            self.send("D")
            with self.stats.lock:
                self.stats.deleted[tag[-1]] = "maybe"
            if self.wait_prompt() is not None:
                with self.stats.lock:
                    self.stats.deleted[tag[-1]] = "sure"
            self.mark = max(0, len(self.seen) - 60)
        else:
            self.send("N")

    def cut_off(self, prompt: str) -> str:
        """A hang-up or a SIGKILL at a random moment: at the prompt itself,
        or just after a key that is no fight key, while the door redraws."""
        if prompt == "Your Command: " and self.rng.random() < 0.5:
            self.send(self.rng.choice("642"))
            time.sleep(self.rng.random() * 0.03)
        else:
            time.sleep(self.rng.random() * 0.2)
        self.pump(0)
        if self.fate == "kill":
            os.kill(self.door.proc.pid, signal.SIGKILL)
            self.stats.add("SIGKILLs")
        else:
            self.door.hang_up()
            self.stats.add("hang-ups")
        return "cut off"

    def closing(self) -> str:
        """After Q: a key at every pause until the door ends."""
        while True:
            prompt = self.wait_prompt()
            if prompt is None:
                how = self.ended()
                return "quit" if how == "ended" and b"reloads . . ." in self.seen else how
            self.send(" " if prompt == " to continue: " else "\r")

    def ended(self) -> str:
        # whatever is still on its way to the caller's screen
        while True:
            before = len(self.seen)
            if not self.pump(0.05) or len(self.seen) == before:
                break
        if self.door.proc.poll() is None and not self.door.line.closed:
            try:
                self.door.proc.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.stats.problem(f"{self.caller.describe()} (stuck)")
                self.door.hang_up()
                return "stuck"
        return "ended"

    def log_victories(self):
        for m in VICTORY.finditer(self.seen):
            victim = m.group(1).decode("latin-1")
            if victim.startswith("The "):
                self.stats.add("monster kills")
            else:
                with self.stats.lock:
                    self.stats.victories[(self.name, victim)] += 1
                    self.stats.log.write(f"{time.strftime('%H:%M:%S')} node {self.caller.node}: "
                                         f"{self.name} defeated {victim}\n")
        if b"killed you!" in self.seen:
            self.stats.add("deaths")


# -- the checks afterwards ---------------------------------------------------

def text(rec: bytes, at: int, width: int) -> str:
    return rec[at:at + width].decode("latin-1").rstrip(" ")


def single(rec: bytes, at: int) -> float:
    return struct.unpack_from("<f", rec, at)[0]


DATE = re.compile(r"(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])-\d{4}")
TIME = re.compile(r"([01]\d|2[0-3]):[0-5]\d:[0-5]\d")
MAZE_ROOMS = {1, 2, 3, 40, 41, 42}  # write_maze's rooms; it has no holes, chests or pits
CONTROL = re.compile(rb"[\x00-\x1f\x7f]")


def whole(v: float) -> bool:
    return v == v and v not in (float("inf"), float("-inf")) and v >= 0 and v == int(v)


def player_faults(rec: bytes) -> list[str]:
    """What in one 88-byte record the soak's game cannot have written."""
    faults = []
    name = text(rec, 0, 20)
    maze, room, facing, strength, *others = struct.unpack_from("<9h", rec, 20)
    hp, level = struct.unpack_from("<2h", rec, 38)
    counts = [single(rec, o) for o in (42, 46, 50, 54, 58)]
    weapon, armour = text(rec, 62, 6), text(rec, 68, 6)
    health, plays = struct.unpack_from("<h", rec, 74)[0], struct.unpack_from("<h", rec, 86)[0]
    if CONTROL.search(rec[0:20] + rec[62:74] + rec[76:86]):
        faults.append("a control byte in a text field")
    if not re.fullmatch(r"N\d{4,6}", name):
        faults.append(f"name {name!r}")
    if not DATE.fullmatch(text(rec, 76, 10)):
        faults.append(f"date {text(rec, 76, 10)!r}")
    if not 0 <= plays <= PLAYS_A_DAY:
        faults.append(f"plays today {plays}")
    if not all(whole(v) for v in counts):
        faults.append(f"gold, points, moves, kills, last message {counts}")
    if maze not in (0, 1) or not 0 <= room <= ROOMS or not 0 <= facing <= 4:
        faults.append(f"maze {maze}, room {room}, facing {facing}")
    if level != 0:
        faults.append(f"level {level} in a maze without holes")
    if weapon == "":
        # a new record: no character rolled yet
        if any((strength, *others, hp, health, maze)) or armour != "" or any(counts[:4]):
            faults.append("a record with no character that holds a character's values")
        return faults
    if weapon not in ("Dagger", "Axe", "Sword") or armour not in ("Leathr", "Chain", "Plate"):
        faults.append(f"equipment {weapon!r} {armour!r}")
    if not all(8 <= a <= 18 for a in others):
        faults.append(f"attributes {others}")
    if not 0 <= strength <= 19:
        faults.append(f"strength {strength}")
    if not 1 <= health <= 20:
        faults.append(f"health rate {health}")
    if not -1000 < hp <= strength + sum(others) + 13:
        faults.append(f"hit points {hp}")
    # room 0: the character is stored at the maze choice, before the maze
    # is loaded and it is placed
    if maze == 1 and room != 0 and (room not in MAZE_ROOMS or facing == 0):
        faults.append(f"in the maze at room {room}, facing {facing}")
    return faults


def check_players(d: str, stats: Stats) -> tuple[int, int, dict]:
    """Every field of every record; returns the players, whether anything
    was damaged, and each name's record."""
    damaged = 0
    with open(os.path.join(d, "VORREL.USR"), "rb") as f:
        data = f.read()
    if len(data) % PLAYER_LENGTH:
        stats.problem(f"VORREL.USR: a torn record ({len(data)} bytes)")
        damaged = 1
    names = collections.Counter()
    records = {}
    for at in range(0, len(data) - PLAYER_LENGTH + 1, PLAYER_LENGTH):
        rec = data[at:at + PLAYER_LENGTH]
        name = text(rec, 0, 20)
        names[name] += 1
        records[name] = rec
        faults = player_faults(rec)
        if faults:
            stats.problem(f"VORREL.USR: record {at // PLAYER_LENGTH + 1}: {'; '.join(faults)}: "
                          f"{rec!r}")
            damaged = 1
    for name, n in names.items():
        if n > 1:
            stats.problem(f"VORREL.USR: {name} has {n} records")
            damaged = 1
    return len(names), damaged, records


def check_kill_offs(announced: collections.Counter, entries: collections.Counter,
                    records: dict, stats: Stats) -> int:
    """Each character is killed off at most once: a player's kill-offs are
    at most the times it entered the maze, less the character still in it."""
    damaged = 0
    victims = collections.Counter()
    for (_, victim), n in announced.items():
        victims[victim] += n
    for victim, n in victims.items():
        rec = records.get(victim)
        alive = rec is not None and struct.unpack_from("<h", rec, 20)[0] == 1
        if n > entries[victim] - (1 if alive else 0):
            stats.problem(f"{victim} was killed off {n} times, entered the maze "
                          f"{entries[victim]} times{' and is in it now' if alive else ''}")
            damaged = 1
    return damaged


def check_messages(d: str, stats: Stats) -> tuple[collections.Counter, int, int]:
    damaged = 0
    path = os.path.join(d, "VORREL.MSG")
    data = b""
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
    if len(data) % MESSAGE_LENGTH:
        stats.problem(f"VORREL.MSG: a torn record ({len(data)} bytes)")
        damaged = 1
    tags = collections.Counter()
    numbers = collections.Counter()
    announced = collections.Counter()
    for at in range(0, len(data) - MESSAGE_LENGTH + 1, MESSAGE_LENGTH):
        rec = data[at:at + MESSAGE_LENGTH]
        slot = at // MESSAGE_LENGTH + 1
        if rec == bytes(MESSAGE_LENGTH):
            continue  # never written: free
        to, sender, line1 = text(rec, 0, 20), text(rec, 20, 20), text(rec, 58, 75)
        number = single(rec, 283)
        # a freed slot keeps every byte but its recipient's
        ok = (not CONTROL.search(rec[:283]) and whole(number) and number >= 1
              and TIME.fullmatch(text(rec, 40, 8)) and DATE.fullmatch(text(rec, 48, 10))
              and (to in ("ALL", EMPTY_SLOT) or re.fullmatch(r"N\d{4,6}", to))
              and (sender in ("Game Control", "League Control")
                   or re.fullmatch(r"N\d{4,6}", sender)))
        if not ok:
            stats.problem(f"VORREL.MSG: slot {slot} does not parse: {rec!r}")
            damaged = 1
        numbers[number] += 1
        if to == EMPTY_SLOT:
            continue
        m = TAG.search(line1)
        if m:
            tags[m.group(1)] += 1
        if sender == "Game Control" and to == "ALL":
            m = re.fullmatch(r"(\S+) killed off (\S+) on \d\d-\d\d-\d{4}", line1)
            if m:
                announced[(m.group(1), m.group(2))] += 1
    for n, k in numbers.items():
        if k > 1:
            stats.problem(f"VORREL.MSG: message number {n:g} is on {k} messages")
            damaged = 1
    for tag, n in tags.items():
        if n > 1:
            stats.problem(f"VORREL.MSG: note {tag} is stored {n} times")
            damaged = 1
        if tag not in stats.sent:
            stats.problem(f"VORREL.MSG: note {tag} was never sent")
            damaged = 1
        if stats.deleted.get(tag) == "sure":
            stats.problem(f"VORREL.MSG: note {tag} was deleted and is still there")
            damaged = 1
    for tag, how in stats.sent.items():
        if how == "sure" and tag not in stats.deleted and tag not in tags:
            stats.problem(f"VORREL.MSG: note {tag}, sent, is missing")
            damaged = 1
    return announced, sum(tags.values()), damaged


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("minutes", type=float)
    ap.add_argument("nodes", type=int)
    ap.add_argument("--build", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--keep", action="store_true", help="keep the data directory")
    ap.add_argument("--seed", type=int, default=1991)
    ap.add_argument("--stops", action="store_true",
                    help=f"stop a random node for {STOP_SECONDS} s at random moments")
    ap.add_argument("--clock-steps", action="store_true",
                    help="step the doors' wall clock forward 6 minutes and back an hour")
    args = ap.parse_args()
    faulthandler.register(signal.SIGUSR1)
    args.build = os.path.abspath(args.build)
    if not os.access(os.path.join(args.build, "vorrel"), os.X_OK):
        print(f"no {args.build}/vorrel (build it first)", file=sys.stderr)
        return 2

    data = tempfile.mkdtemp(prefix="vorrel-soak-")
    for f in ("RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "INSTR.VRL", "WINNER.VRL",
              "LOSER.VRL"):
        if os.path.exists(os.path.join(SOURCE, "data", f)):
            shutil.copy(os.path.join(SOURCE, "data", f), data)
    write_maze(data)
    maze_before = open(os.path.join(data, "1.MAZ"), "rb").read()
    if args.clock_steps:
        FAULTS.clock_file = os.path.join(data, "faketime.rc")
        FAULTS.step_clock("+0")
        FAULTS.steps.clear()

    stats = Stats()
    stats.log = open(os.path.join(data, "victories.log"), "w", buffering=1)
    start = time.monotonic()
    deadline = start + args.minutes * 60
    callers = [Caller(n, args, stats, data, deadline) for n in range(1, args.nodes + 1)]
    threads = [threading.Thread(target=c.run, daemon=True) for c in callers]
    for t in threads:
        t.start()
    faults = threading.Thread(target=FAULTS.run, daemon=True,
                              args=(stats, random.Random(args.seed), start, deadline, args.stops,
                                    args.clock_steps))
    faults.start()
    give_up = deadline + 4 * WAIT  # the last calls end by themselves well before
    for t in threads:
        t.join(timeout=max(0.0, give_up - time.monotonic()))
    for c, t in zip(callers, threads):
        if t.is_alive():
            stats.problem(f"a caller did not finish: {c.describe()}")

    stats.log.close()
    left = sum(1 for p in stats.doors if p.poll() is None)
    faults.join(timeout=STOP_SECONDS + 5)
    players, damaged_players, records = check_players(data, stats)
    announced, stored_notes, damaged_messages = check_messages(data, stats)
    damaged = damaged_players + damaged_messages
    damaged += check_kill_offs(announced, stats.entries, records, stats)
    if open(os.path.join(data, "1.MAZ"), "rb").read() != maze_before:
        stats.problem("1.MAZ changed: a remote game never stores the maze")
        damaged += 1
    if os.path.exists(os.path.join(data, "VORREL.ERR")):
        err = open(os.path.join(data, "VORREL.ERR"), "rb").read().decode("latin-1")
        stats.problem(f"VORREL.ERR: {err[-500:]}")

    for pair in sorted(set(stats.victories) | set(announced)):
        seen, told = stats.victories[pair], announced[pair]
        if seen != told:
            stats.problem(f"{pair[0]} beat {pair[1]}: {seen} victories seen on screen, "
                          f"{told} kill-off announcements")

    rss = sorted(stats.rss)
    largest = max((r[1] for r in rss), default=0)
    if largest > RSS_BOUND_KB:
        stats.problem(f"a door reached {largest} KB of RSS (bound {RSS_BOUND_KB} KB)")
    quarter = max(1, len(rss) // 4)
    early = max((r[1] for r in rss[:quarter]), default=0)
    late = max((r[1] for r in rss[-quarter:]), default=0)
    if late > early + RSS_GROWTH_KB:
        stats.problem(f"doors grew over the run: {early} KB early, {late} KB late")
    within = max((r[3] - r[2] for r in rss if r[4] >= 8), default=0)
    if within > RSS_GROWTH_KB:
        stats.problem(f"a door grew by {within} KB within its call")

    c = stats.counts
    kills_made = sum(stats.victories.values())
    print(f"soak: {args.minutes:g} min, {args.nodes} nodes ({(args.nodes + 1) // 2} --stdio, "
          f"{args.nodes // 2} DOOR32 telnet socket)")
    print(f"calls {c['calls']} (new players {c['new players']}, returning "
          f"{c['returning calls']}), turns {c['turns']}, players stored {players}")
    print(f"kill-offs made {kills_made}, announced {sum(announced.values())}; monster kills "
          f"{c['monster kills']}, deaths {c['deaths']}")
    sure = sum(1 for v in stats.sent.values() if v == "sure")
    print(f"messages sent {sure} (+{len(stats.sent) - sure} unconfirmed), deleted "
          f"{len(stats.deleted)}, notes stored {stored_notes}")
    print(f"quits {c['quit']}, refused {c['refused']}, hang-ups {c['hang-ups']}, SIGKILLs "
          f"{c['SIGKILLs']}, stuck {c['stuck']}, keys that drew nothing {c['silent keys']}")
    print(f"nodes stopped {c['nodes stopped']} ({STOP_SECONDS} s each), clock steps "
          f"{' '.join(FAULTS.steps) or 'none'}; games over {c['game over']}, sessions lost "
          f"{c['lost']}, "
          f"sessions lost to a stuck node {c['lost to a stuck node']}")
    print(f"processes left {left + c['processes left']}, largest RSS {largest} KB "
          f"(bound {RSS_BOUND_KB} KB; early {early} KB, late {late} KB, within a call "
          f"+{within} KB)")
    print(f"damaged files {damaged}")
    for p in stats.problems[:40]:
        print("FAULT:", p)
    if len(stats.problems) > 40:
        print(f"... and {len(stats.problems) - 40} more faults")
    if args.keep or stats.problems:
        print(f"data directory kept: {data}")
    else:
        shutil.rmtree(data, ignore_errors=True)
    return 1 if stats.problems or left else 0


if __name__ == "__main__":
    sys.exit(main())
