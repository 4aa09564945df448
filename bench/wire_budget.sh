#!/usr/bin/env bash
# How many bytes a turn of play sends to the caller, and what that costs at
# 2400 bps, with every byte sent as it is (literal) and with only the
# changes sent (--thin), side by side. Plays a scripted walk of well over 50
# turns through a corridor maze on a pseudo-terminal, as a remote caller,
# and prints the first view, the median and the largest turn in bytes and
# in seconds (10 bits a byte on the line), and the turns that only bump a
# wall. Then plays a game of 1,000 turns in each mode and prints the CPU
# seconds the door used. Last, with the door's console on a second
# pseudo-terminal as the sysop's: an F7 chat whose lines scroll the screen
# and a drop to the shell (Alt+D, then exit), in bytes a chat line and the
# shell's return cost the caller.
#
# A turn ends when the door has read the key and waits in poll() for the
# next one with nothing more on the line: the same rule for both modes.
#
# Usage: bench/wire_budget.sh [--keep DIR] [path/to/vorrel]   (default: build/vorrel)
# --keep DIR leaves the caller's bytes of the literal walk in DIR/caller.bytes
# (of the thin one in DIR/thin.bytes) and the data directory the literal walk
# played in as DIR/work, so two builds can be compared byte for byte with
# cmp: run both with the clock frozen at one moment (FAKETIME='2026-12-21
# 12:00:00' LD_PRELOAD=.../libfaketime.so.1; the dice are fixed already).
# DOOR.SYS and vorrel.cfg.door differ by nature: they name this run's
# pseudo-terminal and folder.
# VORREL_WIRE_MODES=literal plays the literal walk alone (for a build
# without --thin); VORREL_LONG_TURNS=0 leaves out the 1,000-turn games;
# VORREL_SYSOP_KEYS=0 the chat and the shell.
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

python3 - "$vorrel" "$root/data" "$work" "$keep" "$root/bench" <<'EOF'
import os, shutil, statistics, sys, time

vorrel, data, top, keep = sys.argv[1:5]
sys.dont_write_bytecode = True  # nothing left in bench/
sys.path.insert(0, sys.argv[5])
from pty_door import LOOP_WALK, Door, write_loop_maze

long_turns = int(os.environ.get("VORREL_LONG_TURNS", "1000"))
sysop_keys = os.environ.get("VORREL_SYSOP_KEYS", "1") != "0"
modes = os.environ.get("VORREL_WIRE_MODES", "literal thin").split()
names = ["RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL", "INSTR.VRL"]
art = "data/" if all(os.path.exists(os.path.join(data, n)) for n in names) else "stand-ins"

def prepare(work):
    """The data directory of one run."""
    os.makedirs(work)
    # Display files: the game's own, or stand-ins with the same line counts.
    if art == "data/":
        for n in names:
            shutil.copy(os.path.join(data, n), work)
    else:
        counts = {"RMVIEWS.VRL": 36, "MONSTERS.VRL": 6, "SCR.VRL": 23, "SCR2.VRL": 23}
        for n in names:
            lines = ["\x1b[11;2HVIEW%02d" % k for k in range(1, counts.get(n, 2) + 1)]
            open(os.path.join(work, n), "wb").write(("\r\n".join(lines) + "\r\n").encode())
    write_loop_maze(work)

def start(name, thin, console=False):
    """A door at its first command prompt, and the bytes of that first view."""
    work = os.path.join(top, name)
    prepare(work)
    door = Door(vorrel, work, ["--thin"] if thin else [], console=console)
    for answer in ["\r", " ", "n", " ", " "]:  # graphics, NUM LOCK, instructions, mailbox, title
        door.settle()
        door.send(answer)
    return work, door, door.settle()

def play(name, thin, walk):
    work, door, first = start(name, thin)
    turns = []
    for key in walk:
        door.send(key)
        turns.append(len(door.settle()))
    cpu = door.finish()
    if keep and name in ("literal", "thin"):
        os.makedirs(keep, exist_ok=True)
        bytes_name = "caller.bytes" if name == "literal" else "thin.bytes"
        open(os.path.join(keep, bytes_name), "wb").write(bytes(door.received))
        if name == "literal":
            shutil.rmtree(os.path.join(keep, "work"), ignore_errors=True)
            shutil.copytree(work, os.path.join(keep, "work"))
    return first, turns, cpu

walk = LOOP_WALK
runs = {mode: play(mode, mode == "thin", walk) for mode in modes}

def row(label, f):
    print("%-24s" % label + "".join(" %16s" % f(runs[m]) for m in modes))

def secs(n):
    return "%d B %5.2f s" % (n, n * 10 / 2400)

# A bump: a literal turn far shorter than a step, as no room is drawn.
bumps = [i for i, n in enumerate(runs["literal"][1]) if n < 100]
print("display files:   %s" % art)
print("turns:           %d" % len(walk))
print("%-24s" % "" + "".join(" %16s" % m for m in modes))
row("first view", lambda r: secs(len(r[0])))
row("median turn", lambda r: secs(statistics.median(r[1])))
row("largest turn", lambda r: secs(max(r[1])))
if bumps:
    row("bumped wall (%d, largest)" % len(bumps), lambda r: "%d B" % max(r[1][i] for i in bumps))
if keep:
    print("kept:            %s" % keep)
if "thin" not in runs:
    sys.exit(0)
lit, thin = statistics.median(runs["literal"][1]), statistics.median(runs["thin"][1])
print("thin median:     %.1f%% of literal" % (100.0 * thin / lit))

def sysop_session(name, thin, lines=30):
    """At the first command prompt Alt+D and exit, then an F7 chat of
    `lines` lines and Esc: the bytes of the drop to the shell and of the
    return, and of each chat Enter (the play screen scrolls away under the
    chat from its first lines on)."""
    _, door, _ = start(name, thin, console=True)
    mark = len(door.received)
    door.sysop("\x1bd")  # Alt+D
    # A page pause may come before the shell starts: the caller answers it.
    deadline, answered = time.time() + 10, False
    while not door.shell_running():
        if time.time() > deadline:
            door.fail("no shell started")
        door.pump(0.01)
        if not answered and b"ANY KEY" in door.received[mark:]:
            door.send(" ")
            answered = True
    door.pump(0.5)
    drop = len(door.received) - mark
    mark = len(door.received)
    door.sysop("exit\n")
    while door.shell_running():
        door.pump(0.01)
    door.settle()
    back = len(door.received) - mark
    door.sysop("\x1b[18~")  # F7
    door.settle()
    enters = []
    for n in range(1, lines + 1):
        door.send("chat line %d" % n)
        door.settle()
        door.send("\r")
        enters.append(len(door.settle()))
    door.send("\x1b")
    door.settle()
    door.finish()
    return enters, drop, back

if sysop_keys:
    chats = {mode: sysop_session(mode + "-sysop", mode == "thin") for mode in ("literal", "thin")}
    print("%-24s %16s %16s" % ("chat Enter", *(
        "%d-%d B" % (min(chats[m][0]), max(chats[m][0])) for m in ("literal", "thin"))))
    print("%-24s %16s %16s" % ("drop to the shell", *("%d B" % chats[m][1] for m in ("literal", "thin"))))
    print("%-24s %16s %16s" % ("return from the shell", *("%d B" % chats[m][2] for m in ("literal", "thin"))))
if long_turns > 0:
    long_walk = (walk * (long_turns // len(walk) + 1))[:long_turns]
    cpu = {mode: play(mode + "-long", mode == "thin", long_walk)[2] for mode in ("literal", "thin")}
    print("%-24s %16s %16s" % ("CPU, %d turns" % long_turns, "%.2f s" % cpu["literal"],
                               "%.2f s" % cpu["thin"]))
    print("thin CPU:        %.2fx literal" % (cpu["thin"] / max(cpu["literal"], 1e-9)))
EOF
