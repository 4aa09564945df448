"""Mazes as the tools see them: the 11 x 39 room grid, passages between
grid neighbours, holes in pairs, one occupant per room; reading and writing
the maze list (30-byte names) and the room files (430 records of eight
little-endian int16: north, south, east, west, up, down, contents,
reserved; record 430 holds start, end, the password key and the shifted
password)."""

from __future__ import annotations

import collections
import struct

ROWS, COLS = 11, 39
ROOMS = ROWS * COLS
NAME_WIDTH = 30
RECORD = struct.Struct("<8h")

# Occupant codes.
OGRE, TROLL, GREMLIN, BANSHEE, DEMON = 1, 2, 3, 4, 5
GOLD, MAGIC_AXE, MAGIC_SWORD, CHAIN, PLATE = -1, -2, -3, -4, -5
TELEPORTER, MIMIC, PLAGUE, PIT, NOWHERE = 6, 7, 8, 9, 10
DEADLY = {PIT, NOWHERE}  # a room no winning path may pass through

NAMES = {
    OGRE: "Ogre", TROLL: "Troll", GREMLIN: "Gremlin", BANSHEE: "Banshee", DEMON: "Demon",
    GOLD: "Gold Pieces", MAGIC_AXE: "Magic Axe", MAGIC_SWORD: "Magic Sword",
    CHAIN: "Chain Armor", PLATE: "Plate Armor",
    TELEPORTER: "Random Teleporter", MIMIC: "Chest Mimic", PLAGUE: "Strength Plague",
    PIT: "Pit of No-Return", NOWHERE: "Hole to No-Where",
}

# Directions: field index in the record and the step on the grid.
NORTH, SOUTH, EAST, WEST, UP, DOWN, CONTENTS, RESERVED = range(8)
STEPS = {NORTH: (-1, 0), SOUTH: (1, 0), EAST: (0, 1), WEST: (0, -1)}
OPPOSITE = {NORTH: SOUTH, SOUTH: NORTH, EAST: WEST, WEST: EAST, UP: DOWN, DOWN: UP}


def room(row: int, col: int) -> int:
    assert 1 <= row <= ROWS and 1 <= col <= COLS, (row, col)
    return (row - 1) * COLS + col


def place(r: int) -> tuple[int, int]:
    return (r - 1) // COLS + 1, (r - 1) % COLS + 1


class Maze:
    def __init__(self, name: str, password: str, key: int):
        self.name = name
        self.password = password
        self.key = key
        self.fields = [[0] * 8 for _ in range(ROOMS + 1)]  # [0] stays empty
        self.start = 0
        self.end = 0

    def link(self, a: int, b: int) -> None:
        """A passage both ways between two grid neighbours."""
        (ra, ca), (rb, cb) = place(a), place(b)
        for d, (dr, dc) in STEPS.items():
            if (ra + dr, ca + dc) == (rb, cb):
                self.fields[a][d] = b
                self.fields[b][OPPOSITE[d]] = a
                return
        raise ValueError(f"rooms {a} and {b} are not neighbours")

    def hole_up(self, a: int, b: int) -> None:
        """A hole in a's ceiling leading up to b (and down from b to a)."""
        assert self.fields[a][UP] == 0 and self.fields[b][DOWN] == 0
        self.fields[a][UP] = b
        self.fields[b][DOWN] = a

    def neighbours(self, r: int):
        for d in (NORTH, SOUTH, EAST, WEST, UP, DOWN):
            n = self.fields[r][d]
            if n:
                yield n

    def used(self, r: int) -> bool:
        return any(self.fields[r][d] for d in range(6))

    def distances(self, src: int, avoid=frozenset()) -> dict[int, int]:
        """Breadth-first distances from src over the stored links, never
        entering a room whose occupant is in `avoid`."""
        dist = {src: 0}
        queue = collections.deque([src])
        while queue:
            r = queue.popleft()
            for n in self.neighbours(r):
                if n not in dist and self.fields[n][CONTENTS] not in avoid:
                    dist[n] = dist[r] + 1
                    queue.append(n)
        return dist

    def path(self, src: int, dst: int, avoid=frozenset()) -> list[int]:
        prev = {src: None}
        queue = collections.deque([src])
        while queue:
            r = queue.popleft()
            if r == dst:
                break
            for n in self.neighbours(r):
                if n not in prev and self.fields[n][CONTENTS] not in avoid:
                    prev[n] = r
                    queue.append(n)
        if dst not in prev:
            return []
        out = [dst]
        while prev[out[-1]] is not None:
            out.append(prev[out[-1]])
        return out[::-1]


def header_record(start: int, end: int, key: int, password: str) -> bytes:
    """Record 430: start, end, key as int16, then the ten shifted password
    bytes, one byte each, filling the record's last ten bytes."""
    pw = password.upper().ljust(10)[:10]
    shifted = bytes(ord(ch) + key for ch in pw)
    return struct.pack("<3h", start, end, key) + shifted


def room_file_bytes(m: Maze) -> bytes:
    out = bytearray()
    for r in range(1, ROOMS + 1):
        out += RECORD.pack(*m.fields[r])
    out += header_record(m.start, m.end, m.key, m.password)
    assert len(out) == 430 * 16
    return bytes(out)


def read_room_file(data: bytes) -> tuple[list[list[int]], int, int, int, bytes]:
    """The rooms' fields [1..429], start, end, key and the ten stored
    password bytes."""
    assert len(data) == 430 * 16, len(data)
    fields = [[0] * 8]
    for r in range(ROOMS):
        fields.append(list(RECORD.unpack_from(data, r * 16)))
    start, end, key = struct.unpack_from("<3h", data, ROOMS * 16)
    stored = data[ROOMS * 16 + 6:ROOMS * 16 + 16]
    return fields, start, end, key, stored


def maze_list_bytes(names: list[str]) -> bytes:
    out = bytearray()
    for n in names:
        up = "".join(ch.upper() if "a" <= ch <= "z" else ch for ch in n)
        out += up.ljust(NAME_WIDTH)[:NAME_WIDTH].encode("cp437")
    return bytes(out)
