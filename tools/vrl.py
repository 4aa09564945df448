"""Shared pieces of the display-file tools: CP437 text, a cell picture, an
encoder that turns a picture into the shortest ANSI line it can find, and a
small terminal model that plays such lines back for checks and previews.

A picture is a dict {(row, col): Cell}; rows and columns are 1-based screen
positions. Cells not in the dict are left alone when the picture is drawn
(the cursor skips them), which is how monsters are drawn over a room.
"""

from __future__ import annotations

import dataclasses
import re

ESC = "\x1b"

# The glyphs CP437 shows for the control codes; Python's codec keeps them as
# control characters, which is right for a wire but not for a preview.
_LOW_GLYPHS = (
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
)


def to_cp437(text: str) -> bytes:
    """Unicode art text to the bytes a caller's terminal expects."""
    return text.encode("cp437")


def cp437_glyph(byte: int) -> str:
    """The character a PC screen shows for one byte."""
    if byte < 32:
        return _LOW_GLYPHS[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


def cp437_to_utf8_keep_ansi(data: bytes) -> str:
    """CP437 bytes to Unicode for a modern terminal, keeping ESC, CR and LF
    as the controls they are so the ANSI sequences still act."""
    out = []
    for b in data:
        if b in (0x1B, 0x0D, 0x0A):
            out.append(chr(b))
        else:
            out.append(cp437_glyph(b))
    return "".join(out)


# ---------------------------------------------------------------- attributes

# Colour letters used in the art sources: lower case the eight dark colours,
# upper case their bright forms (K is dark grey).
_COLOUR_LETTERS = "krgybmcw"  # ANSI order: 30 black ... 37 white


def colour_of(letter: str) -> int:
    """A colour letter to a PC colour 0..15 (ANSI order, +8 for bright)."""
    base = _COLOUR_LETTERS.index(letter.lower())
    return base + (8 if letter.isupper() else 0)


@dataclasses.dataclass(frozen=True)
class Attr:
    fg: int = 7  # 0..15, ANSI order (1 red, 2 green, 3 brown ...), +8 bright
    bg: int = 0  # 0..7
    blink: bool = False

    @property
    def bold(self) -> bool:
        return self.fg >= 8


@dataclasses.dataclass(frozen=True)
class Cell:
    ch: str  # one Unicode character that exists in CP437
    attr: Attr = Attr()

    def satisfied_by(self, a: Attr) -> bool:
        """Whether drawing this cell in attribute `a` looks the same."""
        if self.ch == " ":
            return a.bg == self.attr.bg  # the foreground of a blank is unseen
        if self.ch == "█":
            return a.fg == self.attr.fg and a.blink == self.attr.blink
        return a == self.attr


def sgr_change(old: Attr | None, new: Attr) -> str:
    """The shortest SGR sequence that turns `old` into `new` (None: unknown).

    After a reset the colours are always given explicitly, so a terminal
    with other default colours still shows what was drawn."""
    reset = ["0"]
    if new.bold:
        reset.append("1")
    if new.blink:
        reset.append("5")
    reset.append(str(30 + (new.fg & 7)))
    reset.append(str(40 + new.bg))
    best = ESC + "[" + ";".join(reset) + "m"
    if old is None:
        return best
    if old == new:
        return ""
    if (old.bold and not new.bold) or (old.blink and not new.blink):
        return best
    parts = []
    if new.bold and not old.bold:
        parts.append("1")
    if new.blink and not old.blink:
        parts.append("5")
    if (new.fg & 7) != (old.fg & 7):
        parts.append(str(30 + (new.fg & 7)))
    if new.bg != old.bg:
        parts.append(str(40 + new.bg))
    incremental = ESC + "[" + ";".join(parts) + "m"
    return incremental if len(incremental) < len(best) else best


def cursor_to(row: int, col: int) -> str:
    if col == 1:
        return f"{ESC}[{row}H" if row != 1 else f"{ESC}[H"
    return f"{ESC}[{row};{col}H"


def encode_picture(cells: dict[tuple[int, int], Cell], relative: bool = False) -> str:
    """One line of ANSI text that draws the picture, as short as the simple
    search below can make it: rows in order, cursor jumps over gaps, and the
    colour changes chosen by a shortest-path search over the attributes."""
    order = sorted(cells)
    # Moves between consecutive cells.
    moves = []
    prev = None
    for pos in order:
        r, c = pos
        if prev is not None and prev[0] == r and prev[1] + 1 == c:
            moves.append("")
        elif prev is not None and prev[0] == r:
            gap = c - prev[1] - 1
            forward = f"{ESC}[{gap}C" if gap > 1 else f"{ESC}[C"
            jump = cursor_to(r, c)
            moves.append(forward if relative or len(forward) <= len(jump) else jump)
        else:
            moves.append(cursor_to(r, c))
        prev = pos
    states = sorted({cells[p].attr for p in order}, key=lambda a: (a.fg, a.bg, a.blink))
    # cost[i][s]: bytes so far when cell i is drawn in state s.
    inf = float("inf")
    cost = [{} for _ in order]
    back = [{} for _ in order]
    for i, pos in enumerate(order):
        cell = cells[pos]
        for s in states:
            if not cell.satisfied_by(s):
                continue
            if i == 0:
                cost[0][s] = len(sgr_change(None, s))
                back[0][s] = None
                continue
            best, arg = inf, None
            for t, c in cost[i - 1].items():
                v = c + len(sgr_change(t, s))
                if v < best:
                    best, arg = v, t
            cost[i][s] = best
            back[i][s] = arg
    if not order:
        return ""
    state = min(cost[-1], key=cost[-1].get)
    chosen = [None] * len(order)
    for i in range(len(order) - 1, -1, -1):
        chosen[i] = state
        state = back[i][state]
    out = []
    current = None
    for i, pos in enumerate(order):
        out.append(moves[i])
        s = chosen[i]
        if current is None or s != current:
            out.append(sgr_change(current, s))
            current = s
        out.append(cells[pos].ch)
    return "".join(out)


def grid_picture(top: int, left: int, chars: list[str], colours: list[str],
                 transparent: str = "`", backgrounds: list[str] | None = None,
                 default_colour: str = "w") -> dict[tuple[int, int], Cell]:
    """A picture from rows of characters and rows of colour letters of the
    same shape. `transparent` characters are not drawn; a blank in the
    colour rows keeps the default colour; backgrounds are optional."""
    cells = {}
    for dy, line in enumerate(chars):
        for dx, ch in enumerate(line):
            if ch == transparent:
                continue
            letter = colours[dy][dx] if dx < len(colours[dy]) else " "
            if letter == " ":
                letter = default_colour
            bg = 0
            if backgrounds is not None:
                b = backgrounds[dy][dx] if dx < len(backgrounds[dy]) else " "
                bg = 0 if b == " " else colour_of(b) & 7
            cells[(top + dy, left + dx)] = Cell(ch, Attr(colour_of(letter), bg))
    return cells


def halfblock_picture(top: int, left: int, pixels: list[str],
                      transparent: str = ".") -> dict[tuple[int, int], Cell]:
    """A picture from rows of colour letters, two pixel rows per text row,
    drawn with the half blocks. A cell whose both pixels are transparent is
    not drawn; a half left transparent in a drawn cell shows black."""
    cells = {}
    if len(pixels) % 2:
        pixels = pixels + [transparent * len(pixels[-1])]
    width = max(len(p) for p in pixels)
    rows = [p.ljust(width, transparent) for p in pixels]
    for cy in range(len(rows) // 2):
        for x in range(width):
            up, lo = rows[2 * cy][x], rows[2 * cy + 1][x]
            if up == transparent and lo == transparent:
                continue
            pos = (top + cy, left + x)
            cu = None if up in (transparent, " ") else colour_of(up)
            cl = None if lo in (transparent, " ") else colour_of(lo)
            if cu is None and cl is None:
                cells[pos] = Cell(" ", Attr(7, 0))
            elif cu == cl:
                cells[pos] = Cell("█", Attr(cu, 0))
            elif cl is None:
                cells[pos] = Cell("▀", Attr(cu, 0))
            elif cu is None:
                cells[pos] = Cell("▄", Attr(cl, 0))
            elif cu < 8:  # a dark colour can be the background
                cells[pos] = Cell("▄", Attr(cl, cu))
            elif cl < 8:
                cells[pos] = Cell("▀", Attr(cu, cl))
            else:  # two bright colours cannot share a cell: keep the top
                cells[pos] = Cell("▀", Attr(cu, cl & 7))
    return cells


# ------------------------------------------------------------ terminal model

_CSI = re.compile(rb"\x1b\[([0-9;]*)([A-Za-z])")


@dataclasses.dataclass
class Screen:
    """An 80x25 screen that plays back the sequences the game's files use,
    remembering which cells each playback wrote."""

    rows: int = 25
    cols: int = 80

    def __post_init__(self):
        self.chars = [[" "] * (self.cols + 1) for _ in range(self.rows + 1)]
        self.attrs = [[Attr()] * (self.cols + 1) for _ in range(self.rows + 1)]
        self.row, self.col = 1, 1
        self.attr = Attr()
        self.saved = (1, 1)
        self.written: set[tuple[int, int]] = set()
        self.unknown: list[bytes] = []

    def put(self, data: bytes) -> None:
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = _CSI.match(data, i)
                if not m:
                    self.unknown.append(data[i:i + 8])
                    i += 1
                    continue
                self._csi(m.group(1).decode(), m.group(2).decode())
                i = m.end()
                continue
            if b == 0x0D:
                self.col = 1
            elif b == 0x0A:
                self.row += 1
                if self.row > self.rows:
                    self._scroll()
                    self.row = self.rows
            else:
                if self.col > self.cols:  # wrap, as a PC screen does
                    self.col = 1
                    self.row += 1
                    if self.row > self.rows:
                        self._scroll()
                        self.row = self.rows
                self.chars[self.row][self.col] = cp437_glyph(b)
                self.attrs[self.row][self.col] = self.attr
                self.written.add((self.row, self.col))
                self.col += 1
            i += 1

    def _scroll(self) -> None:
        self.chars = [self.chars[0]] + self.chars[2:] + [[" "] * (self.cols + 1)]
        self.attrs = [self.attrs[0]] + self.attrs[2:] + [[Attr()] * (self.cols + 1)]

    def _csi(self, params: str, final: str) -> None:
        ps = [int(p) if p else None for p in params.split(";")] if params else []

        def p(i, default):
            return ps[i] if i < len(ps) and ps[i] is not None else default

        if final in "Hf":
            self.row = min(max(p(0, 1), 1), self.rows)
            self.col = min(max(p(1, 1), 1), self.cols)
        elif final == "A":
            self.row = max(1, self.row - p(0, 1))
        elif final == "B":
            self.row = min(self.rows, self.row + p(0, 1))
        elif final == "C":
            self.col = min(self.cols, self.col + p(0, 1))
        elif final == "D":
            self.col = max(1, self.col - p(0, 1))
        elif final == "m":
            a = self.attr
            fg, bg, blink = a.fg, a.bg, a.blink
            for v in ps or [0]:
                v = 0 if v is None else v
                if v == 0:
                    fg, bg, blink = 7, 0, False
                elif v == 1:
                    fg |= 8
                elif v == 5:
                    blink = True
                elif v == 7:
                    fg, bg = bg, fg & 7
                elif 30 <= v <= 37:
                    fg = (fg & 8) | (v - 30)
                elif 40 <= v <= 47:
                    bg = v - 40
                else:
                    self.unknown.append(f"SGR {v}".encode())
            self.attr = Attr(fg, bg, blink)
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved
        elif final == "J" and p(0, 0) == 2:
            self.__post_init__()
        elif final == "K" and p(0, 0) == 0:
            # Erase to the end of the line, in the current colours. Erased
            # cells are not counted as written: nothing is drawn there.
            for c in range(min(self.col, self.cols), self.cols + 1):
                self.chars[self.row][c] = " "
                self.attrs[self.row][c] = self.attr
        elif final in "JK":
            self.unknown.append(f"erase {params}{final}".encode())
        else:
            self.unknown.append(f"CSI {params}{final}".encode())

    def text(self, row: int) -> str:
        return "".join(self.chars[row][1:])


ALLOWED_SGR = {0, 1, 5, 7} | set(range(30, 38)) | set(range(40, 48))
ALLOWED_FINALS = set("HfABCDJKsum")


def sequence_problems(data: bytes) -> list[str]:
    """Sequences outside the small set every ANSI-BBS terminal knows."""
    problems = []
    i = 0
    while True:
        i = data.find(b"\x1b", i)
        if i < 0:
            return problems
        m = _CSI.match(data, i)
        if not m:
            problems.append(f"bare ESC at byte {i}")
            i += 1
            continue
        params, final = m.group(1).decode(), m.group(2).decode()
        if final not in ALLOWED_FINALS:
            problems.append(f"sequence {params}{final} at byte {i}")
        if final == "m":
            for v in params.split(";") if params else []:
                if v and int(v) not in ALLOWED_SGR:
                    problems.append(f"SGR {v} at byte {i}")
        i = m.end()


def read_lines(path) -> list[bytes]:
    """A display file's lines without their CR LF ends."""
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def write_lines(path, lines: list[str | bytes]) -> None:
    with open(path, "wb") as f:
        for line in lines:
            f.write(line if isinstance(line, bytes) else to_cp437(line))
            f.write(b"\r\n")


def encode_row(row: dict[int, Cell]) -> str:
    """One frame line, drawn from column 1 of a row on a cleared screen:
    blanks are skipped with cursor moves where that is shorter, nothing is
    sent after the last visible character."""
    visible = sorted(c for c, cell in row.items() if cell.ch != " " or cell.attr.bg != 0)
    if not visible:
        return ""
    cells = {}
    prev = 0
    for c in visible:
        gap = c - prev - 1
        if 0 < gap < 4 and prev > 0:
            for g in range(prev + 1, c):
                cells[(1, g)] = row[g]
        cells[(1, c)] = row[c]
        prev = c
    text = encode_picture(cells, relative=True)
    # encode_picture places the cursor absolutely; a frame line is drawn
    # from wherever its row starts, so turn those places into moves.
    first = min(cells)[1]
    text = text.replace(cursor_to(1, first), f"{ESC}[{first - 1}C" if first > 2 else
                        (f"{ESC}[C" if first == 2 else ""), 1)
    return text
