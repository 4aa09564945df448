#!/bin/sh
# A sysop's terminal attached to a headless door: how fast its keys reach
# the caller, and what door and terminal cost together while they wait.
#
# Starts the door under standard I/O with the caller on one pseudo-terminal
# and `vorrel --attach` on another (80x25, TERM=xterm-256color), in a
# scratch data directory. At the graphics question it types KEYS keys
# (default 200) on the attached terminal, one at a time, and times each
# from the keystroke to its echo on the caller's line; then it leaves both
# waiting for SECONDS (default 60), once the detach hint has gone, and prints the CPU seconds of the two
# processes and the bytes the attached terminal received meanwhile.
# Targets: median latency under 20 ms; idle CPU of both under 0.05 s per
# 60 s; no bytes while nothing changes.
#
#   bench/attach.sh [SECONDS] [KEYS] [VORREL_BINARY]
set -eu
seconds=${1:-60}
keys=${2:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${3:-$here/build/vorrel}")
[ -x "$binary" ] || { echo "no vorrel at $binary (build first, or pass its path)" >&2; exit 1; }

exec python3 - "$binary" "$seconds" "$keys" <<'PY'
import fcntl, os, pty, select, shutil, statistics, struct, subprocess, sys, tempfile, termios, time, tty

binary, seconds, keys = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
work = tempfile.mkdtemp(prefix="vorrel_attach_")
entries = [""] * 36
entries[1], entries[2], entries[5], entries[6], entries[29] = "BENCH CALLER", "0", "60", "COLOR", "COM1"
with open(os.path.join(work, "DROP.TXT"), "w") as f:
    f.write("".join(e + "\r\n" for e in entries[1:]))
with open(os.path.join(work, "DOOR.CFG"), "w") as f:
    f.write("Bench BBS\r\n\r\n\r\nDROP.TXT\r\n38400\r\n")

def terminal(argv, rows):
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    p = subprocess.Popen(argv, cwd=work, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                         env=env, preexec_fn=child)
    os.close(slave)
    return p, master

def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9

def read_until(fd, text, timeout=10):
    seen, end = b"", time.time() + timeout
    while text not in seen:
        if time.time() > end:
            sys.exit(f"never saw {text!r}")
        if select.select([fd], [], [], 0.2)[0]:
            seen += os.read(fd, 65536)
    return seen

def drain(fd, wait=0.3):
    got = 0
    while select.select([fd], [], [], wait)[0]:
        try:
            got += len(os.read(fd, 65536))
        except OSError:
            break
    return got

door, caller = terminal([binary, "--stdio", "DOOR.CFG"], 25)
read_until(caller, b"(Y/n)")
sysop, screen = terminal([binary, "--attach"], 25)
read_until(screen, b"(Y/n)")
attached_at = time.time()
drain(caller)
drain(screen)

samples = []
for i in range(keys):
    key = b"a" if i % 2 == 0 else b"\x7f"
    echo = b"a" if i % 2 == 0 else b"\b \b"
    start = time.perf_counter()
    os.write(screen, key)
    seen = b""
    while echo not in seen:
        if not select.select([caller], [], [], 5)[0]:
            sys.exit(f"key {i} never reached the caller")
        seen += os.read(caller, 4096)
    samples.append((time.perf_counter() - start) * 1000)
    drain(screen, 0.005)
# The detach hint over the status line goes after five seconds; the idle
# stretch starts after it.
while time.time() < attached_at + 6:
    drain(screen, 0.5)
    drain(caller, 0)

door_before, sysop_before = cpu_seconds(door.pid), cpu_seconds(sysop.pid)
received, end = 0, time.time() + seconds
while time.time() < end:
    r = select.select([caller, screen], [], [], end - time.time())[0]
    for fd in r:
        n = len(os.read(fd, 65536))
        if fd == screen:
            received += n
door_used = cpu_seconds(door.pid) - door_before
sysop_used = cpu_seconds(sysop.pid) - sysop_before
used = door_used + sysop_used
for p in (sysop, door):
    p.kill()
    p.wait()
shutil.rmtree(work, ignore_errors=True)
samples.sort()
print(f"key to caller from the attached terminal, {keys} keys: median {statistics.median(samples):.2f} ms, "
      f"90th percentile {samples[int(len(samples) * 0.9) - 1]:.2f} ms (target median < 20)")
print(f"door and attached terminal idle at a prompt for {seconds:g} s: {used:.4f} CPU seconds "
      f"(target < 0.05; door {door_used:.4f}, terminal {sysop_used:.4f}), "
      f"{received} bytes to the terminal")
PY
