#!/usr/bin/env python3
"""Writes the sample mazes into data/ (or the directory given): MAZES.DAT
and 1.MAZ to 3.MAZ, from easy to hard, and data/README-mazes.txt with their
passwords and maps.

1  The Ogre's Cellar: a small cellar, a short path, an Ogre in the way and
   gold beside it; one hole to practise climbing.
2  Caverns of the Troll King: a middling cave with loops, Trolls, a
   Gremlin and a Banshee, armour and an axe to find, and the first traps.
3  The Demon's Labyrinth: the whole grid, one long winding way to a goal
   that a Demon guards, pits and false holes in the dead ends beside it.

Everything is drawn from fixed seeds, so the files come out the same on
every run; tools/check_data.py verifies what is written.
"""

from __future__ import annotations

import os
import random
import sys

import mazes as mz
from mazes import room

HERE = os.path.dirname(os.path.abspath(__file__))
SOLVE_AVOID = frozenset({mz.TELEPORTER, mz.PIT, mz.NOWHERE})


# --------------------------------------------------------------- maze 1

def cellar() -> mz.Maze:
    m = mz.Maze("The Ogre's Cellar", "CELLAR", key=37)
    top, left = 4, 16  # a 4 x 8 block in the middle of the grid

    def at(r, c):
        return room(top + r - 1, left + c - 1)

    passages = [
        # the way from the start to the goal
        ((1, 1), (1, 2)), ((1, 2), (1, 3)), ((1, 3), (2, 3)), ((2, 3), (2, 4)),
        ((2, 4), (2, 5)), ((2, 5), (3, 5)), ((3, 5), (3, 6)), ((3, 6), (3, 7)),
        ((3, 7), (4, 7)), ((4, 7), (4, 8)),
        # the west rooms
        ((1, 1), (2, 1)), ((2, 1), (2, 2)), ((2, 1), (3, 1)), ((3, 1), (4, 1)),
        ((4, 1), (4, 2)), ((4, 2), (4, 3)), ((3, 1), (3, 2)), ((3, 2), (3, 3)),
        ((3, 3), (3, 4)), ((3, 4), (4, 4)), ((4, 4), (4, 5)), ((4, 5), (4, 6)),
        # the north-east rooms
        ((2, 4), (1, 4)), ((1, 4), (1, 5)), ((1, 5), (1, 6)), ((1, 6), (1, 7)),
        ((1, 7), (1, 8)), ((1, 8), (2, 8)), ((2, 8), (3, 8)), ((2, 5), (2, 6)),
        ((2, 6), (2, 7)),
    ]
    for a, b in passages:
        m.link(at(*a), at(*b))
    m.start, m.end = at(1, 1), at(4, 8)
    contents = {
        (2, 4): mz.OGRE,         # in the way, two rooms from the start's corner
        (1, 4): mz.GOLD,         # right behind him
        (2, 2): mz.GOLD,
        (4, 3): mz.CHAIN,
        (3, 8): mz.OGRE,
        (2, 7): mz.GOLD,
    }
    for (r, c), v in contents.items():
        m.fields[at(r, c)][mz.CONTENTS] = v
    # A hole from the far west rooms up to the north-east corner.
    m.hole_up(at(4, 6), at(1, 8))
    return m


# --------------------------------------------------------- generated mazes

def carve(m: mz.Maze, rng: random.Random, rows: range, cols: range, loops: int) -> list[int]:
    """A maze over a block of the grid: a depth-first carving (one way
    between any two rooms) and then `loops` extra passages."""
    cells = [room(r, c) for r in rows for c in cols]
    inside = set(cells)
    seen = {cells[0]}
    stack = [cells[0]]
    while stack:
        r = stack[-1]
        row, col = mz.place(r)
        options = []
        for dr, dc in mz.STEPS.values():
            rr, cc = row + dr, col + dc
            if rr in rows and cc in cols and room(rr, cc) not in seen:
                options.append(room(rr, cc))
        if not options:
            stack.pop()
            continue
        n = rng.choice(options)
        m.link(r, n)
        seen.add(n)
        stack.append(n)
    walls = []
    for r in cells:
        row, col = mz.place(r)
        for d in (mz.SOUTH, mz.EAST):
            dr, dc = mz.STEPS[d]
            n = room(row + dr, col + dc) if 1 <= row + dr <= mz.ROWS and 1 <= col + dc <= mz.COLS else 0
            if n in inside and m.fields[r][d] == 0:
                walls.append((r, n))
    rng.shuffle(walls)
    for a, b in walls[:loops]:
        m.link(a, b)
    return cells


def far_pair(m: mz.Maze, cells: list[int]) -> tuple[int, int]:
    """The two rooms farthest apart (by walking) in a connected block."""
    d = m.distances(cells[0])
    a = max(d, key=lambda r: (d[r], -r))
    d = m.distances(a)
    b = max(d, key=lambda r: (d[r], -r))
    return a, b


def dead_ends(m: mz.Maze, cells: list[int], exclude: set[int]) -> list[int]:
    return [r for r in cells if sum(1 for _ in m.neighbours(r)) == 1 and r not in exclude]


class Placer:
    """Puts occupants into free rooms, remembering which are taken."""

    def __init__(self, m: mz.Maze, rng: random.Random):
        self.m, self.rng = m, rng
        self.taken = {m.start, m.end}

    def put(self, r: int, what: int) -> int:
        assert r not in self.taken, r
        self.m.fields[r][mz.CONTENTS] = what
        self.taken.add(r)
        return r

    def pick(self, rooms: list[int], what: int) -> int:
        free = [r for r in rooms if r not in self.taken]
        return self.put(self.rng.choice(free), what)


def caverns() -> mz.Maze:
    m = mz.Maze("Caverns of the Troll King", "TROLLKING", key=102)
    rng = random.Random(1987)
    rows, cols = range(2, 11), range(6, 33)
    cells = carve(m, rng, rows, cols, loops=30)
    m.start, m.end = room(2, 6), room(10, 32)
    main = m.path(m.start, m.end)
    on_main = set(main)
    p = Placer(m, rng)
    n = len(main)
    p.put(main[n // 4], mz.TROLL)
    p.put(main[n // 2], mz.GREMLIN)
    p.put(main[n - 3], mz.TROLL)  # the king, at the door of the goal
    from_start = m.distances(m.start)
    ends = dead_ends(m, cells, on_main)
    ends.sort(key=lambda r: from_start[r])
    p.put(ends[0], mz.MAGIC_AXE)
    p.put(ends[1], mz.GOLD)
    plate = p.put(ends[len(ends) // 2 + 1], mz.PLATE)
    # The Banshee keeps the plate: she stands in the room in front of it.
    p.put(next(m.neighbours(plate)), mz.BANSHEE)
    p.pick(ends[2:len(ends) // 2], mz.GOLD)
    p.pick(ends[len(ends) // 2:], mz.GOLD)
    p.pick(ends[len(ends) // 3:], mz.MIMIC)
    p.pick(ends[-4:], mz.TELEPORTER)
    branch = [r for r in cells if r not in on_main]
    p.pick(branch, mz.PLAGUE)
    p.pick(branch, mz.OGRE)
    # A hole from a dead end near the start's side up to the far half.
    free = [r for r in ends if r not in p.taken]
    low, high = free[:len(free) // 3], free[-(len(free) // 3):]
    m.hole_up(rng.choice(low), rng.choice(high))
    return m


def labyrinth() -> mz.Maze:
    m = mz.Maze("The Demon's Labyrinth", "BRIMSTONE", key=151)
    rng = random.Random(6660)
    cells = carve(m, rng, range(1, 12), range(1, 40), loops=12)
    m.start, m.end = far_pair(m, cells)
    main = m.path(m.start, m.end)
    on_main = set(main)
    p = Placer(m, rng)
    n = len(main)
    p.put(main[-3], mz.DEMON)  # guards the goal: it never stands aside
    p.put(main[n // 2], mz.BANSHEE)
    p.put(main[n // 3], mz.GREMLIN)
    p.put(main[2 * n // 3], mz.GREMLIN)
    p.put(main[n // 6], mz.TROLL)
    from_start = m.distances(m.start)
    ends = dead_ends(m, cells, on_main)
    ends.sort(key=lambda r: from_start[r])
    # Dead ends next to the way are where the traps wait.
    near = [r for r in ends if any(x in on_main for x in m.neighbours(r))]
    for kind in (mz.PIT, mz.PIT, mz.PIT, mz.NOWHERE, mz.NOWHERE):
        p.pick(near, kind)
    far = [r for r in ends if r not in near]
    third = len(far) // 3
    p.pick(far[:third], mz.MAGIC_AXE)
    p.pick(far[:third], mz.CHAIN)
    p.pick(far[third:2 * third], mz.MAGIC_SWORD)
    p.pick(far[third:2 * third], mz.MIMIC)
    p.pick(far[2 * third:], mz.PLATE)
    p.pick(far[2 * third:], mz.MIMIC)
    for _ in range(6):
        p.pick(far, mz.GOLD)
    p.pick(far, mz.TELEPORTER)
    p.pick(far, mz.TELEPORTER)
    branch = [r for r in cells if r not in on_main]
    for kind in (mz.PLAGUE, mz.PLAGUE, mz.OGRE, mz.TROLL, mz.GREMLIN, mz.BANSHEE):
        p.pick(branch, kind)
    # Three holes between far-apart dead ends: ways round, not ways through.
    spare = [r for r in ends if r not in p.taken]
    for _ in range(3):
        a = rng.choice(spare)
        spare.remove(a)
        b = max(spare, key=lambda r: abs(from_start[r] - from_start[a]))
        spare.remove(b)
        m.hole_up(a, b)
    return m


# ----------------------------------------------------------------- output

def ascii_map(m: mz.Maze) -> list[str]:
    """The maze drawn in text for the sysop: one room is three characters,
    its occupant, a hole mark, and the wall to its east."""
    marks = {mz.OGRE: "O", mz.TROLL: "T", mz.GREMLIN: "G", mz.BANSHEE: "B", mz.DEMON: "D",
             mz.GOLD: "$", mz.MAGIC_AXE: "a", mz.MAGIC_SWORD: "s", mz.CHAIN: "c", mz.PLATE: "p",
             mz.TELEPORTER: "t", mz.MIMIC: "m", mz.PLAGUE: "+", mz.PIT: "#", mz.NOWHERE: "o"}
    used = [r for r in range(1, mz.ROOMS + 1) if m.used(r)]
    rows = sorted({mz.place(r)[0] for r in used})
    cols = sorted({mz.place(r)[1] for r in used})
    r0, r1, c0, c1 = rows[0], rows[-1], cols[0], cols[-1]
    holes = {}
    for r in used:
        if m.fields[r][mz.UP]:
            holes[r] = "^"
        if m.fields[r][mz.DOWN]:
            holes[r] = "%" if r in holes else "v"
    lines = []
    for row in range(r0, r1 + 1):
        top = "+"
        mid = "|"
        for col in range(c0, c1 + 1):
            r = room(row, col)
            top += ("  " if m.fields[r][mz.NORTH] else "--") + "+"
            if r == m.start:
                occ = "S"
            elif r == m.end:
                occ = "E"
            else:
                occ = marks.get(m.fields[r][mz.CONTENTS], " ")
            mid += occ + holes.get(r, " ") + (" " if m.fields[r][mz.EAST] else "|")
        lines += [top, mid]
    lines.append("+" + "--+" * (c1 - c0 + 1))
    lines.append("")
    for r in used:
        up = m.fields[r][mz.UP]
        if up:
            (ra, ca), (rb, cb) = mz.place(r), mz.place(up)
            lines.append(f"Hole: room {r} (row {ra}, column {ca}) up to room {up} (row {rb}, column {cb})")
    return lines


LEGEND = """\
In the maps one room is two characters and a wall: S start, E goal,
O Ogre, T Troll, G Gremlin, B Banshee, D Demon; chests: $ gold, a magic axe,
s magic sword, c chain armor, p plate armor; pitfalls: t random teleporter,
m chest mimic, + strength plague, # pit of no-return, o hole to no-where.
A ^ beside a room is a hole in its ceiling, a v a hole in its floor (% both);
the list under each map says which rooms each hole joins. Rows count from
1 at the top, columns from 1 at the left; room = (row - 1) x 39 + column."""


def readme(ms: list[mz.Maze]) -> str:
    out = [
        "The sample mazes",
        "================",
        "",
        "Written by tools/make_mazes.py (run it again to rebuild them) and",
        "checked by tools/check_data.py. Load one in roomwright with its",
        "password to change it; the game plays whatever the files hold.",
        "",
        " #  Name                            Password    Rooms  Shortest way",
    ]
    for i, m in enumerate(ms, 1):
        used = sum(1 for r in range(1, mz.ROOMS + 1) if m.used(r))
        way = len(m.path(m.start, m.end, SOLVE_AVOID)) - 1
        out.append(f"{i:2d}  {m.name:<30}  {m.password:<10}  {used:5d}  {way:4d} steps")
    out += ["", LEGEND, ""]
    for i, m in enumerate(ms, 1):
        out += [f"Maze {i}: {m.name}", ""] + ascii_map(m) + [""]
    return "\n".join(out)


def build() -> list[mz.Maze]:
    return [cellar(), caverns(), labyrinth()]


def main(out_dir: str) -> None:
    ms = build()
    with open(os.path.join(out_dir, "MAZES.DAT"), "wb") as f:
        f.write(mz.maze_list_bytes([m.name for m in ms]))
    for i, m in enumerate(ms, 1):
        with open(os.path.join(out_dir, f"{i}.MAZ"), "wb") as f:
            f.write(mz.room_file_bytes(m))
    with open(os.path.join(out_dir, "README-mazes.txt"), "w") as f:
        f.write(readme(ms))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "data"))
