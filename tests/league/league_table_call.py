"""A caller at BBS B presses P: after B's own list and its pause, the league
table must list A's players. Usage: league_table_call.py VORREL DATA_DIR
TEXT..."""
import os
import pty
import select
import sys
import time

vorrel, data, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(data)
    os.execv(vorrel, [vorrel, "--stdio", "DOOR.CFG"])

seen = b""


def through(prompts, until, timeout=30):
    """Answers whichever of `prompts` shows until `until` does."""
    global seen
    end = time.time() + timeout
    while until.encode() not in seen:
        for text, keys in prompts.items():
            if text.encode() in seen:
                seen = b""
                os.write(fd, keys.encode())
                break
        if time.time() > end:
            sys.stderr.write("waited for %r, saw:\n%r\n" % (until, seen[-800:]))
            os.kill(pid, 9)
            sys.exit(1)
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break


def expect(text):
    through({}, text)


def answer(text, keys):
    global seen
    expect(text)
    seen = b""
    os.write(fd, keys.encode())


answer("Continue anyway?", "\r")
answer("ANY KEY", "\r")
answer("instructions?", "n")
# The mailbox shows the announcements: each is passed by.
through({"ANY KEY": "\r", "(N/r/a)": "n"}, "Maze # to run:")
answer("Maze # to run:", "1\r")
answer("Your Command:", "P")
answer("ANY KEY", "\r")
for text in wanted:
    expect(text)
os.kill(pid, 9)
os.waitpid(pid, 0)
