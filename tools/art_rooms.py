"""The 36 room pictures: a first-person look down a corridor, 19 columns by
11 rows in the top-left corner of the play screen, composed from parts.

Depths: the screen edge (the near room's walls), the far side of the room
the player stands in (columns 5-15, rows 3-8) and the far side of the room
ahead (columns 8-12, rows 5-6). The program's markers land on these planes:
the ceiling hole here on row 2, the floor hole here on row 9, the room
ahead's holes on rows 4 and 7, the side arrows at row 6 in the side
openings, the start and goal signs on row 5.
"""

from __future__ import annotations

from vrl import Attr, Cell, colour_of

ROWS, COLS = 11, 19

# Colours of the planes (colour letters of vrl.colour_of).
NEAR_WALL = "w"      # the walls of the room the player stands in
FACE = "w"           # walls seen face-on one room away
FAR_WALL = "K"       # the room ahead's own walls
FAR_FACE = "K"       # walls seen face-on two rooms away
FLOOR = "y"          # the floor's texture
CEILING = "k"        # the ceiling stays dark


class Canvas:
    def __init__(self):
        self.cells = {(r, c): Cell(" ", Attr()) for r in range(1, ROWS + 1)
                      for c in range(1, COLS + 1)}

    def put(self, r, c, ch, colour):
        if 1 <= r <= ROWS and 1 <= c <= COLS:
            self.cells[(r, c)] = Cell(ch, Attr(colour_of(colour), 0))

    def rect(self, r0, r1, c0, c1, ch, colour):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                self.put(r, c, ch, colour)

    def column_span(self, c, top_px, bottom_px, colour):
        """A solid column from pixel row top_px to bottom_px (two pixel rows
        per text row, 1-based), with half blocks at uneven ends."""
        for r in range(1, ROWS + 1):
            up, lo = 2 * r - 1, 2 * r
            has_up = top_px <= up <= bottom_px
            has_lo = top_px <= lo <= bottom_px
            if has_up and has_lo:
                self.put(r, c, "█", colour)
            elif has_up:
                self.put(r, c, "▀", colour)
            elif has_lo:
                self.put(r, c, "▄", colour)

    def mirror(self, c):
        return COLS + 1 - c


def floor(cv: Canvas):
    # The near floor (rows 9-11) and the room ahead's floor (rows 7-8) get a
    # faint texture so that holes and chests stand on something.
    for r in range(7, 12):
        for c in range(1, COLS + 1):
            cv.put(r, c, "░", FLOOR)
    cv.rect(1, 6, 1, COLS, " ", CEILING)


def near_side(cv: Canvas, open_: bool, right: bool):
    cols = [1, 2, 3, 4]
    tops = [1, 2, 3, 4]
    bottoms = [22, 20, 19, 17]
    for c, t, b in zip(cols, tops, bottoms):
        cc = cv.mirror(c) if right else c
        if open_:
            # The side passage: its far wall face-on, ceiling and floor run on.
            cv.rect(3, 8, cc, cc, "▓", FACE)
            cv.rect(1, 2, cc, cc, " ", CEILING)
            cv.rect(9, 11, cc, cc, "░", FLOOR)
        else:
            cv.rect(1, 11, cc, cc, " ", CEILING)
            for r in range(7, 12):
                cv.put(r, cc, "░", FLOOR)
            cv.column_span(cc, t, b, NEAR_WALL)


def ahead_closed(cv: Canvas):
    cv.rect(3, 8, 5, 15, "▓", FACE)


def ahead_open(cv: Canvas, further: bool, left: bool, right: bool):
    # The opening into the room ahead: its ceiling dark, its floor textured.
    cv.rect(3, 6, 5, 15, " ", CEILING)
    cv.rect(7, 8, 5, 15, "░", FLOOR)
    # The room ahead's side walls or the openings in them.
    cols = [5, 6, 7]
    tops = [5, 6, 8]
    bottoms = [16, 15, 13]
    for side_open, is_right in ((left, False), (right, True)):
        for c, t, b in zip(cols, tops, bottoms):
            cc = cv.mirror(c) if is_right else c
            if side_open:
                cv.rect(5, 6, cc, cc, "▒", FAR_FACE)
            else:
                cv.column_span(cc, t, b, FAR_WALL)
    if further:
        # The corridor runs on into the dark: its walls recede, nothing at the end.
        cv.rect(5, 6, 8, 12, " ", CEILING)
        cv.put(5, 8, "▐", FAR_FACE)
        cv.put(6, 8, "▐", FAR_FACE)
        cv.put(5, 12, "▌", FAR_FACE)
        cv.put(6, 12, "▌", FAR_FACE)
        for c in (9, 10, 11):
            cv.put(6, c, "░", FLOOR)  # the floor runs on into the dark
    else:
        cv.rect(5, 6, 8, 12, "▒", FAR_FACE)


def room_picture(code: str) -> dict:
    ahead, left, right = code[0] == "1", code[1] == "1", code[2] == "1"
    further, a_left, a_right = code[3] == "1", code[4] == "1", code[5] == "1"
    cv = Canvas()
    floor(cv)
    if ahead:
        ahead_open(cv, further, a_left, a_right)
    else:
        ahead_closed(cv)
    near_side(cv, left, right=False)
    near_side(cv, right, right=True)
    return cv.cells


def room_codes() -> list[str]:
    codes = ["000000", "001000", "010000", "011000"]
    codes += [format(v, "06b") for v in range(32, 64)]
    return codes
