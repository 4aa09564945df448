#!/bin/sh
# CPU used by a remote vorrel left waiting at a prompt.
#
# Starts the door on a pseudo-terminal (the caller's line) in a scratch data
# directory, waits for the graphics question, leaves it unanswered for
# SECONDS (default 60), and prints the CPU seconds the door used while it
# waited. Target: under 0.05 s for the minute.
#
#   bench/idle_cpu.sh [SECONDS] [VORREL_BINARY]
#
# VORREL_IDLE_THIN=1 sets THIN=1 in the scratch vorrel.cfg: the same wait
# with the thin line on.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${2:-$here/build/vorrel}")
[ -x "$binary" ] || { echo "no vorrel at $binary (build first, or pass its path)" >&2; exit 1; }

exec python3 - "$binary" "$seconds" <<'PY'
import os, pty, select, shutil, subprocess, sys, tempfile, time, tty

binary, seconds = sys.argv[1], float(sys.argv[2])
work = tempfile.mkdtemp(prefix="vorrel_idle_")
master, slave = pty.openpty()
tty.setraw(slave)
entries = [""] * 36
entries[1], entries[2], entries[6], entries[29] = "IDLE CALLER", "0", "COLOR", os.ttyname(slave)
with open(os.path.join(work, "DROP.TXT"), "w") as f:
    f.write("".join(e + "\r\n" for e in entries[1:]))
with open(os.path.join(work, "DOOR.CFG"), "w") as f:
    f.write("Bench BBS\r\n\r\n\r\n" + os.path.join(work, "DROP.TXT") + "\r\n38400\r\n")

if os.environ.get("VORREL_IDLE_THIN") == "1":
    with open(os.path.join(work, "vorrel.cfg"), "w") as f:
        f.write("THIN=1\n")

door = subprocess.Popen([binary, "DOOR.CFG"], cwd=work, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        start_new_session=True)

def cpu_seconds():
    # schedstat counts in nanoseconds; stat's clock ticks are the fallback.
    try:
        with open(f"/proc/{door.pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{door.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

seen, deadline = b"", time.time() + 10
while b"(Y/n)" not in seen:
    if time.time() > deadline or door.poll() is not None:
        sys.exit("the door never reached its first prompt")
    if select.select([master], [], [], 0.2)[0]:
        seen += os.read(master, 4096)

before = cpu_seconds()
end = time.time() + seconds
while time.time() < end:
    if select.select([master], [], [], end - time.time())[0]:
        os.read(master, 4096)
used = cpu_seconds() - before
door.kill()
door.wait()
shutil.rmtree(work, ignore_errors=True)
thin = " (thin line)" if os.environ.get("VORREL_IDLE_THIN") == "1" else ""
print(f"idle at a prompt{thin} for {seconds:g} s: {used:.4f} CPU seconds (target < 0.05)")
PY
