#!/usr/bin/env bash
# The sysop's local screen through the walk bench/wire_budget.sh plays: the
# same maze, stored character and keys from a remote caller, with the door's
# console a tmux pane of 80x25. After every answer and every turn, once the
# door waits for its next key and the pane has stopped changing, the pane is
# captured with its colours (capture-pane -p -e) and appended to the output,
# so two builds can be compared with cmp: run both with the clock frozen at
# one moment (FAKETIME='2026-12-21 12:00:00' LD_PRELOAD=.../libfaketime.so.1;
# the dice are fixed already).
#
# Usage: bench/screen_walk.sh OUT [path/to/vorrel]   (default: build/vorrel)
# Prints the number of screens captured.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: bench/screen_walk.sh OUT [path/to/vorrel]}"
vorrel="$(realpath "${2:-$root/build/vorrel}")"
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
work="$(mktemp -d)"
session="screen-walk-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

# The clock is frozen for the door alone: tmux and the capture loop need
# time to pass.
env -u LD_PRELOAD -u FAKETIME DOOR_PRELOAD="${LD_PRELOAD:-}" DOOR_FAKETIME="${FAKETIME:-}" \
  python3 - "$vorrel" "$root/data" "$work" "$out" "$root/bench" "$session" <<'EOF'
import os, shutil, subprocess, sys, time

vorrel, data, work, out, bench, session = sys.argv[1:7]
sys.dont_write_bytecode = True
sys.path.insert(0, bench)
from pty_door import LOOP_WALK, Door, write_loop_maze

names = ["RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL", "INSTR.VRL"]
for n in names:
    shutil.copy(os.path.join(data, n), work)
write_loop_maze(work)

class PaneProcess:
    """The door as tmux started it: enough of Popen for Door."""
    def __init__(self, pid):
        self.pid = pid
    def poll(self):
        return None if os.path.exists("/proc/%d" % self.pid) else 0
    def kill(self):
        try:
            os.kill(self.pid, 9)
        except OSError:
            pass

def in_pane(args, cwd, env, **_):
    """Starts the door in the tmux pane, its console the pane's terminal."""
    keep = {"VORREL_SEED": env["VORREL_SEED"]}
    if env.get("DOOR_FAKETIME"):
        keep.update(FAKETIME=env["DOOR_FAKETIME"], LD_PRELOAD=env["DOOR_PRELOAD"])
    command = "cd %s && exec env TERM=screen %s %s" % (
        cwd, " ".join("%s='%s'" % kv for kv in keep.items()), " ".join(args))
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", command],
                   check=True)
    pid = int(subprocess.run(["tmux", "display", "-p", "-t", session, "#{pane_pid}"],
                             capture_output=True, text=True, check=True).stdout)
    return PaneProcess(pid)

def capture():
    """The pane once it has stopped changing."""
    last = None
    while True:
        time.sleep(0.15)
        now = subprocess.run(["tmux", "capture-pane", "-p", "-e", "-t", session],
                             capture_output=True, check=True).stdout
        if now == last:
            return now
        last = now

door = Door(vorrel, work, spawn=in_pane)
screens = []
for answer in ["\r", " ", "n", " ", " "]:  # graphics, NUM LOCK, instructions, mailbox, title
    door.settle()
    screens.append(capture())
    door.send(answer)
door.settle()
screens.append(capture())
for key in LOOP_WALK:
    door.send(key)
    door.settle()
    screens.append(capture())
with open(out, "wb") as f:
    for n, s in enumerate(screens):
        f.write(b"=== screen %d\n" % n + s)
door.send("Q ")
deadline = time.time() + 20
while door.proc.poll() is None and time.time() < deadline:
    if not door.pump(0.5):
        door.send("Q")
print("screens: %d" % len(screens))
EOF
