#!/usr/bin/env python3
"""Checks the display files and sample mazes in data/ (or the directory
given) against what the game needs of them, and prints what it finds.
Exit status 1 when something is wrong.

Display files: line counts and CR LF ends; only the ANSI sequences every
BBS terminal knows; each room picture covers the whole view and nothing
else, within 500 bytes, with the markers' places on the right planes; the
creatures stay inside the view within 450 bytes, and none of their cells
shows the colour of the room cell under it in any of the 36 pictures; the
frames leave the view, the message area, the prompt row and every status
value's field free, never write column 80, and land on rows 1-23 wherever
the cursor was; the instructions are plain text that breaks into pages
where the game pauses; the endings replace rows 1-21 wherever the cursor
was, on 24 and 25 rows, and leave the closing banner's rows 22-24 alone.

Mazes: the list's names, each room file's size, passages only between grid
neighbours and both ways, holes in pairs, occupants and header in range,
the password as README-mazes.txt gives it, a way from start to goal that
passes no teleporter and no deadly pitfall (breadth-first over the links),
and every kind of monster, treasure and pitfall somewhere in the set.
"""

from __future__ import annotations

import os
import re
import sys

import mazes as mz
import vrl

HERE = os.path.dirname(os.path.abspath(__file__))

ROOM_BUDGET = 500
MONSTER_BUDGET = 450
VIEW = {(r, c) for r in range(1, 12) for c in range(1, 20)}
CODES = ["000000", "001000", "010000", "011000"] + [format(v, "06b") for v in range(32, 64)]

# Status values: row, column, the widest text the game prints there (the
# value and its trailing blank), and what it is.
STATUS_FIELDS = [
    (2, 37, 13, "points"), (2, 67, 5, "kills"),
    (3, 31, 3, "strength"), (3, 41, 3, "attribute 2"), (3, 51, 3, "attribute 3"),
    (3, 67, 4, "minutes"), (4, 31, 3, "attribute 4"), (4, 41, 3, "attribute 5"),
    (4, 51, 3, "attribute 6"), (4, 67, 5, "players"), (5, 32, 6, "moves"),
    (5, 47, 4, "level"), (5, 67, 5, "new mail"), (6, 32, 4, "room"),
    (6, 47, 4, "hit points"), (7, 32, 4, "goal room"), (7, 47, 6, "gold"),
    (8, 32, 6, "weapon"), (8, 47, 6, "armour"), (9, 45, 5, "facing"),
]
# The game clears columns 3-29, but a fight line ("You hit The Banshee for
# 12  ") reaches column 30, so that stays free too.
MESSAGE_AREA = {(r, c) for r in range(13, 19) for c in range(3, 31)}
PROMPT_ROW = {(20, c) for c in range(1, 31)}  # prompts, the shop, the pause


class Report:
    def __init__(self):
        self.problems = []

    def fail(self, what: str):
        self.problems.append(what)

    def check(self, ok: bool, what: str):
        if not ok:
            self.fail(what)


def lines_of(rep: Report, path: str) -> list[bytes]:
    data = open(path, "rb").read()
    name = os.path.basename(path)
    rep.check(data.endswith(b"\r\n"), f"{name}: last line has no CR LF")
    for i, line in enumerate(vrl.read_lines(path), 1):
        rep.check(b"\r" not in line and b"\n" not in line, f"{name} line {i}: a bare CR or LF")
        for p in vrl.sequence_problems(line):
            rep.fail(f"{name} line {i}: {p}")
    return vrl.read_lines(path)


def played(line: bytes) -> vrl.Screen:
    s = vrl.Screen()
    s.put(line)
    return s


# Where the markers land, and what the picture must show under them.
def plane_problems(code: str, s: vrl.Screen) -> list[str]:
    problems = []

    def cells(r, c0, c1):
        return [s.chars[r][c] for c in range(c0, c1 + 1)]

    if any(ch != " " for ch in cells(2, 7, 13)):
        problems.append("the ceiling hole here (2,7-13) is not on the dark ceiling")
    if any(ch not in "░" for ch in cells(9, 7, 13)):
        problems.append("the floor hole here (9,7-13) is not on the floor")
    if code[0] == "1":
        if any(ch != " " for ch in cells(4, 9, 11)):
            problems.append("the ceiling hole ahead (4,9-11) is not on the ceiling ahead")
        if any(ch not in "░" for ch in cells(7, 9, 11)):
            problems.append("the floor hole ahead (7,9-11) is not on the floor ahead")
    else:
        if any(ch in " ░" for ch in cells(5, 6, 14)):
            problems.append("the start sign (5,6-14) is not on the wall ahead")
    for side, col in ((1, 2), (2, 18)):
        near_wall = s.chars[6][col] == "█" and s.attrs[6][col] == s.attrs[6][1 if col == 2 else 19]
        if code[side] == "1" and s.chars[6][col] == "█":
            problems.append(f"the side opening at 6,{col} shows a wall")
        if code[side] == "0" and not near_wall:
            problems.append(f"the closed side at 6,{col} shows no wall")
    return problems


def check_rooms(rep: Report, d: str) -> list[int]:
    lines = lines_of(rep, os.path.join(d, "RMVIEWS.VRL"))
    rep.check(len(lines) == 36, f"RMVIEWS.VRL has {len(lines)} lines, not 36")
    sizes = []
    for k, line in enumerate(lines[:36], 1):
        sizes.append(len(line))
        rep.check(len(line) <= ROOM_BUDGET, f"room picture {k}: {len(line)} bytes")
        s = played(line)
        rep.check(s.written == VIEW,
                  f"room picture {k}: misses {len(VIEW - s.written)} cells of the view, "
                  f"writes {len(s.written - VIEW)} outside it")
        rep.check(not s.unknown, f"room picture {k}: {s.unknown[:3]}")
        for p in plane_problems(CODES[k - 1], s):
            rep.fail(f"room picture {k} ({CODES[k - 1]}): {p}")
    return sizes


def shown_colour(s: vrl.Screen, r: int, c: int) -> int:
    """The colour a cell shows: its glyph's, or its background for a blank."""
    a = s.attrs[r][c]
    return a.bg if s.chars[r][c] == " " else a.fg


def camouflage(rooms: list[bytes], line: bytes) -> dict[int, list[tuple[int, int]]]:
    """Room picture number -> the creature's cells that show the very colour
    of the room cell under them, so that part of the creature vanishes."""
    creature = played(line)
    found = {}
    for k, room in enumerate(rooms, 1):
        view = played(room)
        hidden = [(r, c) for r, c in sorted(creature.written)
                  if shown_colour(creature, r, c) == shown_colour(view, r, c)]
        if hidden:
            found[k] = hidden
    return found


def check_monsters(rep: Report, d: str) -> list[int]:
    lines = lines_of(rep, os.path.join(d, "MONSTERS.VRL"))
    rooms = vrl.read_lines(os.path.join(d, "RMVIEWS.VRL"))
    rep.check(len(lines) == 6, f"MONSTERS.VRL has {len(lines)} lines, not 6")
    sizes = []
    for k, line in enumerate(lines[:6], 1):
        sizes.append(len(line))
        rep.check(len(line) <= MONSTER_BUDGET, f"creature {k}: {len(line)} bytes")
        s = played(line)
        rep.check(s.written and s.written <= VIEW, f"creature {k}: draws outside the view")
        rep.check(len(s.written) >= 40, f"creature {k}: only {len(s.written)} cells")
        hidden = camouflage(rooms, line)
        if hidden:
            first = min(hidden)
            cells = sorted({p for ps in hidden.values() for p in ps})
            rep.fail(f"creature {k}: cells {cells[:6]} show the colour of the room under them "
                     f"in {len(hidden)} of {len(rooms)} room pictures (first: picture {first})")
    return sizes


def frame_played(lines: list[bytes], rows: int, start: tuple[int, int]) -> vrl.Screen:
    """The frame as the game sends it (a line break after all but the last
    line) over a screen of `#` cells, from the cursor at `start`."""
    s = vrl.Screen(rows=rows)
    for r in range(1, rows + 1):
        s.chars[r] = ["#"] * (s.cols + 1)
    s.row, s.col = start
    for i, line in enumerate(lines):
        s.put(line + (b"\r\n" if i < len(lines) - 1 else b""))
    return s


def check_frame_anchor(rep: Report, name: str, lines: list[bytes], home: vrl.Screen):
    """A plain-mode caller's clear is CR LF CR LF, which leaves the cursor
    anywhere and the old screen showing: the frame must still land on rows
    1-23 and cover them, since the values go to fixed positions."""
    want = [home.text(r).replace("#", " ") for r in range(1, 24)]
    for rows, start in ((24, (3, 1)), (24, (24, 1)), (25, (12, 40))):
        s = frame_played(lines, rows, start)
        got = [s.text(r).replace("#", " ") for r in range(1, 24)]
        if got != want:
            rep.fail(f"{name}: lands elsewhere when the cursor starts at {start} of {rows} rows")
            return
        left = [r for r in range(1, 24) if "#" in s.text(r)]
        if left:
            rep.fail(f"{name}: leaves the old screen showing on rows {left[:5]}")
            return


def check_frame(rep: Report, d: str, name: str, panel: bool):
    lines = lines_of(rep, os.path.join(d, name))
    rep.check(len(lines) == 23, f"{name} has {len(lines)} lines, not 23")
    check_frame_anchor(rep, name, lines[:23], frame_played(lines[:23], 25, (1, 1)))
    s = vrl.Screen()
    for i, line in enumerate(lines[:23]):
        before = set(s.written)
        s.put(line)
        if i < 22:
            s.put(b"\r\n")
        rows = {r for r, _ in s.written - before}
        rep.check(rows <= {i + 1}, f"{name} line {i + 1}: draws on rows {sorted(rows)}")
    rep.check(not s.unknown, f"{name}: {s.unknown[:3]}")
    drawn = {(r, c) for r, c in s.written if s.chars[r][c] != " "}
    rep.check(not any(c == 80 for _, c in s.written), f"{name}: writes column 80")
    rep.check(not (drawn & VIEW), f"{name}: draws inside the room view")
    rep.check(not (drawn & MESSAGE_AREA), f"{name}: draws inside the message area")
    rep.check(not (drawn & PROMPT_ROW), f"{name}: draws on the prompt row")
    for c in (1, 31):  # the message area's border sits just outside it
        rep.check(all(s.chars[r][c] != " " for r in range(13, 19)),
                  f"{name}: the message area has no border at column {c}")
    if not panel:
        return
    for row, col, width, what in STATUS_FIELDS:
        field = {(row, c) for c in range(col, col + width)}
        rep.check(not (drawn & field), f"{name}: the {what} field at {row},{col} is not free")
        rep.check(s.chars[row][col - 1] == " ", f"{name}: no blank before the {what} value")
        label = s.text(row)[:col - 2].rstrip()
        rep.check(len(label) >= col - 6 and label[-1] == ":",
                  f"{name}: no label just before the {what} value at {row},{col}")


def visible(line: bytes) -> bytes:
    return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", line)


def check_instructions(rep: Report, d: str):
    lines = lines_of(rep, os.path.join(d, "INSTR.VRL"))
    for i, line in enumerate(lines, 1):
        # Sent as they are in every mode, plain callers included.
        rep.check(b"\x1b" not in line, f"INSTR.VRL line {i}: holds an escape sequence")
        rep.check(len(line) <= 79, f"INSTR.VRL line {i}: wider than 79")
    # The game pauses after every 24th line: each page starts with the blank
    # line that scrolls away, and the file must not end on a pause of its own.
    for start in range(0, len(lines), 24):
        rep.check(visible(lines[start]) == b"", f"INSTR.VRL line {start + 1}: a page should start blank")
    rep.check(len(lines) % 24 != 0, "INSTR.VRL: the last page ends on a pause and the game pauses again")
    text = b" ".join(visible(line) for line in lines)
    for word in (b"Ogre", b"Troll", b"Gremlin", b"Banshee", b"Demon", b"$500", b"$750", b"goal"):
        rep.check(word in text, f"INSTR.VRL: never mentions {word.decode()}")


ENDING_ROWS = range(1, 22)  # the banner takes rows 22-23 and its pause row 24


def ending_played(lines: list[bytes], rows: int, start: tuple[int, int]) -> vrl.Screen:
    """The ending shown as the game shows it, over a play screen of `#`
    cells, from the cursor at `start`, each line followed by CR LF."""
    s = vrl.Screen(rows=rows)
    for r in range(1, rows + 1):
        s.chars[r] = ["#"] * (s.cols + 1)
    s.row, s.col = start
    for line in lines:
        s.put(line + b"\r\n")
    return s


def check_ending(rep: Report, d: str, name: str):
    lines = lines_of(rep, os.path.join(d, name))
    rep.check(len(lines) <= 21, f"{name}: {len(lines)} lines, more than the 21 rows above the banner")
    rep.check(lines and visible(lines[0]) == b"", f"{name}: the first line should be empty")
    for i, line in enumerate(lines, 1):
        rep.check(len(visible(line)) <= 79, f"{name} line {i}: wider than 79")
    # The same picture wherever the cursor was (the prompt row, the last
    # row of a 24- or 25-row terminal), covering the whole play screen and
    # leaving the closing banner's rows as they were.
    seen, found = None, {}
    for rows, start in ((24, (20, 3)), (24, (24, 1)), (25, (25, 80)), (25, (1, 1))):
        s = ending_played(lines, rows, start)
        where = f"from {start} of {rows} rows"
        picture = [(s.chars[r][1:], s.attrs[r][1:]) for r in ENDING_ROWS]
        seen = seen or picture
        if picture != seen:
            found.setdefault("moves", f"lands on other rows when the cursor starts {where}")
        left = [r for r in ENDING_ROWS if "#" in s.chars[r][1:]]
        if left:
            found.setdefault("left", f"leaves the play screen showing on rows {left[:5]} {where}")
        touched = [r for r in range(22, rows + 1) if s.chars[r][1:] != ["#"] * s.cols]
        if touched:
            found.setdefault("banner", f"writes on (or scrolls) rows {touched}, the banner's, {where}")
        if s.row > 22:
            found.setdefault("cursor", f"leaves the cursor on row {s.row}, below the banner's, {where}")
    for what in found.values():
        rep.fail(f"{name}: {what}")


# ------------------------------------------------------------------ mazes

SOLVE_AVOID = frozenset({mz.TELEPORTER, mz.PIT, mz.NOWHERE})


def readme_passwords(d: str) -> dict[int, str]:
    path = os.path.join(d, "README-mazes.txt")
    out = {}
    if os.path.exists(path):
        for line in open(path):
            m = re.match(r"\s*(\d+)\s{2}.{30}\s{2}(\S+)\s", line)
            if m:
                out[int(m.group(1))] = m.group(2)
    return out


def check_maze(rep: Report, d: str, n: int, password: str | None) -> set[int]:
    name = f"{n}.MAZ"
    path = os.path.join(d, name)
    if not os.path.exists(path):
        rep.fail(f"{name} is missing")
        return set()
    data = open(path, "rb").read()
    if len(data) != 6880:
        rep.fail(f"{name}: {len(data)} bytes, not 6880")
        return set()
    fields, start, end, key, stored = mz.read_room_file(data)
    m = mz.Maze(name, "", key)
    m.fields = fields
    m.start, m.end = start, end
    for r in range(1, mz.ROOMS + 1):
        row, col = mz.place(r)
        f = fields[r]
        for dct, (dr, dc) in mz.STEPS.items():
            t = f[dct]
            if t == 0:
                continue
            if not (1 <= row + dr <= mz.ROWS and 1 <= col + dc <= mz.COLS) or t != mz.room(row + dr, col + dc):
                rep.fail(f"{name}: room {r} field {dct} leads to {t}, not its neighbour")
            elif fields[t][mz.OPPOSITE[dct]] != r:
                rep.fail(f"{name}: the passage {r} -> {t} has no way back")
        if f[mz.UP] and not (1 <= f[mz.UP] <= mz.ROOMS and fields[f[mz.UP]][mz.DOWN] == r):
            rep.fail(f"{name}: the hole up from {r} to {f[mz.UP]} has no hole down back")
        if f[mz.DOWN] and not (1 <= f[mz.DOWN] <= mz.ROOMS and fields[f[mz.DOWN]][mz.UP] == r):
            rep.fail(f"{name}: the hole down from {r} to {f[mz.DOWN]} has no hole up back")
        rep.check(-5 <= f[mz.CONTENTS] <= 10, f"{name}: room {r} holds {f[mz.CONTENTS]}")
        rep.check(f[mz.RESERVED] == 0, f"{name}: room {r} reserved field is {f[mz.RESERVED]}")
    for what, r in (("start", start), ("goal", end)):
        ok = 1 <= r <= mz.ROOMS and m.used(r)
        rep.check(ok, f"{name}: the {what} room {r} is no room of the maze")
        if ok:
            rep.check(fields[r][mz.CONTENTS] == 0, f"{name}: the {what} room is not empty")
    rep.check(start != end, f"{name}: start and goal are the same room")
    rep.check(1 <= key <= 159, f"{name}: password key {key} out of 1..159")
    text = "".join(chr(b - key) for b in stored)
    rep.check(all(b - key >= 32 for b in stored) and text == text.upper(),
              f"{name}: the stored password does not read back as upper-case text")
    if password is not None:
        rep.check(text.rstrip() == password, f"{name}: the password is not the one README-mazes.txt gives")
    way = m.path(start, end, SOLVE_AVOID)
    if not way:
        rep.fail(f"{name}: no way from start {start} to goal {end} past the traps")
    used = sum(1 for r in range(1, mz.ROOMS + 1) if m.used(r))
    reach = m.distances(start)
    unreached = [r for r in range(1, mz.ROOMS + 1) if m.used(r) and r not in reach]
    rep.check(not unreached, f"{name}: rooms {unreached[:5]} cannot be reached from the start")
    kinds = {fields[r][mz.CONTENTS] for r in range(1, mz.ROOMS + 1)} - {0}
    print(f"  {name}: {used} rooms, way to the goal {len(way) - 1} steps, "
          f"{sum(1 for r in range(1, mz.ROOMS + 1) if fields[r][mz.UP])} holes, "
          f"occupants {', '.join(mz.NAMES[k] for k in sorted(kinds))}")
    return kinds


def check_mazes(rep: Report, d: str):
    data = open(os.path.join(d, "MAZES.DAT"), "rb").read()
    rep.check(len(data) % 30 == 0, f"MAZES.DAT: {len(data)} bytes is no whole number of records")
    names = [data[i:i + 30].decode("cp437") for i in range(0, len(data) - 29, 30)]
    passwords = readme_passwords(d)
    kinds = set()
    for n, name in enumerate(names, 1):
        rep.check(name == name.upper() and name.strip() and len(name) == 30,
                  f"MAZES.DAT record {n}: {name!r}")
        print(f" {n} - {name.rstrip()}")
        kinds |= check_maze(rep, d, n, passwords.get(n))
    every = set(range(1, 11)) | set(range(-5, 0))
    missing = every - kinds
    rep.check(not missing, f"the mazes hold no {', '.join(mz.NAMES[k] for k in sorted(missing))}")


def main(d: str) -> int:
    rep = Report()
    rooms = check_rooms(rep, d)
    monsters = check_monsters(rep, d)
    check_frame(rep, d, "SCR.VRL", panel=True)
    check_frame(rep, d, "SCR2.VRL", panel=False)
    check_instructions(rep, d)
    check_ending(rep, d, "WINNER.VRL")
    check_ending(rep, d, "LOSER.VRL")
    print(f"room pictures: largest {max(rooms)} bytes (budget {ROOM_BUDGET}); "
          f"creatures: largest {max(monsters)} bytes (budget {MONSTER_BUDGET})")
    print("mazes:")
    check_mazes(rep, d)
    for p in rep.problems:
        print("PROBLEM:", p)
    print("all good" if not rep.problems else f"{len(rep.problems)} problems")
    return 1 if rep.problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "data")))
