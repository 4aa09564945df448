"""The two play-screen frames: SCR.VRL with the status panel, SCR2.VRL with
a title in its place. Both are 23 lines, one per screen row; the first
puts the cursor home, and each line erases its row before drawing it.

The frame leaves free: the room view (rows 1-11, columns 1-19), the message
area (rows 13-18, columns 3-30: the game clears 3-29, but one fight line is
a column longer) and the prompt row 20. The panel's labels
sit so that each value the program prints lands right after its label.
"""

from __future__ import annotations

from vrl import ESC, Attr, Cell, colour_of, encode_row

WIDTH = 79  # column 80 is never written: some terminals wrap there
BORDER = "B"
TITLE = "Y"
LABEL = "c"
KEY = "Y"
HELP = "w"


class Frame:
    def __init__(self):
        self.rows = [[Cell(" ")] * (WIDTH + 1) for _ in range(24)]

    def put(self, row, col, text, colour):
        for i, ch in enumerate(text):
            c = col + i
            assert 1 <= c <= WIDTH, (row, col, text)
            self.rows[row][c] = Cell(ch, Attr(colour_of(colour), 0))

    def lines(self) -> list[str]:
        # A caller in plain mode gets no clear-screen sequence (CR LF CR LF
        # instead), so the frame puts the cursor home itself and each line
        # first erases its row: the frame lands on rows 1-23 wherever the
        # cursor was and whatever the screen held, as the values printed
        # at their own positions expect.
        rows = [ESC + "[K" + encode_row({c: self.rows[r][c] for c in range(1, WIDTH + 1)})
                for r in range(1, 24)]
        rows[0] = ESC + "[0m" + ESC + "[H" + rows[0]
        return rows


def boxes(f: Frame):
    # The panel's box shares its left edge with the view's right edge.
    f.put(1, 20, "╔" + "═" * 58 + "╗", BORDER)
    for r in range(2, 12):
        f.put(r, 20, "║", BORDER)
        f.put(r, 79, "║", BORDER)
    # Row 12: the view's bottom edge, the panel's, and the tops of the
    # message box and the command box below.
    # The message box's right edge is at column 31, not 30: the fight's
    # "You hit The Banshee for 12  " runs one column past the area the
    # game clears, and would eat an edge at 30.
    f.put(12, 1, "╔" + "═" * 18 + "╩" + "═" * 10 + "╦" + "═" * 47 + "╣", BORDER)
    for r in range(13, 19):
        f.put(r, 1, "║", BORDER)
        f.put(r, 31, "║", BORDER)
        f.put(r, 79, "║", BORDER)
    f.put(19, 1, "╚" + "═" * 29 + "╩" + "═" * 47 + "╝", BORDER)


def title(f: Frame, text: str):
    start = 20 + (60 - len(text)) // 2
    f.put(1, start - 1, "╡", BORDER)
    f.put(1, start, text, TITLE)
    f.put(1, start + len(text), "╞", BORDER)


COMMANDS = [
    [("8/N", "Forward"), ("4/W", "Turn left"), ("6/E", "Turn right"),
     ("2/S", "Turn round"), ("9/U", "Climb up"), ("3/D", "Climb down")],
    [("7/G", "Open chest"), ("5/F", "Fight"), ("0/R", "Retreat"),
     ("H", "Heal"), ("B", "Buy weapon"), ("L", "Layout")],
    [("M", "Send mail"), ("C", "Read mail"), ("P", "Players"),
     ("X", "Start over"), ("Q", "Quit"), ("Enter", "News")],
]


def command_box(f: Frame):
    for i, column in enumerate(COMMANDS):
        col = 34 + 15 * i
        for j, (key, what) in enumerate(column):
            f.put(13 + j, col, key, KEY)
            f.put(13 + j, col + 4 if len(key) <= 3 else col + len(key) + 1, what, HELP)


# Each label ends one column before its value (the value's own column is
# given by the game); right-aligned labels end at value column - 2.
PANEL = [
    (2, 37, "Points:"), (2, 67, "Kills:"),
    (3, 31, "Str:"), (3, 41, "Int:"), (3, 51, "Wis:"), (3, 67, "Minutes:"),
    (4, 31, "Dex:"), (4, 41, "Con:"), (4, 51, "Chr:"), (4, 67, "Players:"),
    (5, 32, "Moves:"), (5, 47, "Level:"), (5, 67, "New mail:"),
    (6, 32, "Room:"), (6, 47, "Hits:"),
    (7, 32, "Goal:"), (7, 47, "Gold:"),
    (8, 32, "Weapon:"), (8, 47, "Armor:"),
    (9, 45, "Facing:"),
]


def scr() -> list[str]:
    f = Frame()
    boxes(f)
    title(f, " Vorrel! ")
    for row, value_col, label in PANEL:
        f.put(row, value_col - 1 - len(label), label, LABEL)
    for r in range(2, 10):
        f.put(r, 55, "│", "b")
    hint = "L hides this panel"
    f.put(11, 20 + (60 - len(hint)) // 2, hint, "K")
    command_box(f)
    return f.lines()


LOGO = [
    "█   █  ▄▀▀▀▄  █▀▀▀▄  █▀▀▀▄  █▀▀▀▀  █      █",
    "█   █  █   █  █▄▄▄▀  █▄▄▄▀  █▄▄▄   █      █",
    "▀▄ ▄▀  █   █  █  ▀▄  █  ▀▄  █      █      ▀",
    "  ▀    ▀▄▄▄▀  ▀   ▀  ▀   ▀  ▀▀▀▀▀  ▀▀▀▀▀  ▀",
]
LOGO_COLOURS = ["Y", "Y", "y", "r"]


def scr2() -> list[str]:
    f = Frame()
    boxes(f)
    title(f, " Vorrel! ")
    left = 20 + (60 - len(LOGO[0])) // 2
    for i, (line, colour) in enumerate(zip(LOGO, LOGO_COLOURS)):
        for j, ch in enumerate(line):
            if ch != " ":
                f.put(3 + i, left + j, ch, colour)
    tag = "a maze of monsters, gold and holes in the floor"
    f.put(8, 20 + (60 - len(tag)) // 2, tag, "c")
    hint = "L brings the status panel back"
    f.put(10, 20 + (60 - len(hint)) // 2, hint, "K")
    command_box(f)
    return f.lines()
