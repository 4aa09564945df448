#!/usr/bin/env python3
"""Shows the game's display files in a modern terminal as a caller sees them.

  preview_vrl.py FILE [LINE]       the file (or one line of it), CP437 turned
                                   into UTF-8, the ANSI sequences kept
  preview_vrl.py --sheet FILE      the pictures of RMVIEWS.VRL or MONSTERS.VRL
                                   side by side, four to a row, numbered
  preview_vrl.py --play [options]  the play screen put together as the game
                                   draws it: frame, room picture, markers,
                                   a monster, sample status values
      --dir DIR      where the .VRL files are (default: data/ beside tools/)
      --room N       picture N of RMVIEWS.VRL (1-36; default 36)
      --monster K    draw monster picture K (1-6) over the room
      --markers M    comma list of: up,down,upahead,downahead,chest,chestahead,
                     end,endhere,start,starthere, or "all"
      --alt          the frame without the status panel (SCR2.VRL)
      --file NAME    show WINNER.VRL or LOSER.VRL as the endings do, over
                     the play screen
Output goes to standard output; run it in an 80x25 tmux pane to judge it.
"""

from __future__ import annotations

import argparse
import os
import sys

import vrl

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data")

E = vrl.ESC
WHITE = E + "[0;37;40m"
BLUE = E + "[0;34;40m"
RED = E + "[0;31;40m"
LIGHT_RED = E + "[0;1;31;40m"
LIGHT_GREEN = E + "[0;1;32;40m"
BRIGHT_WHITE = E + "[0;1;37;40m"
BLINKING_WHITE = E + "[0;1;5;37;40m"


def at(row, col, text):
    return f"{E}[{row};{col}H{text}"


def cp(*codes):
    return bytes(codes).decode("latin-1")  # raw byte values, re-encoded below


CODES = ["000000", "001000", "010000", "011000"] + [format(v, "06b") for v in range(32, 64)]


def markers(names: set[str], room_code: str) -> bytes:
    """The markers as the room view draws them, in its order and colours."""
    out = []
    if room_code[0] == "1":
        out.append(at(9, 10, cp(18)))
    if room_code[2] == "1":
        out.append(at(6, 18, ">"))
    if room_code[1] == "1":
        out.append(at(6, 2, "<"))
    for r in range(13, 19):
        out.append(at(r, 3, " " * 27))
    out.append(WHITE)
    if "up" in names:
        out.append(at(2, 7, cp(223, 220, 220, 220, 220, 220, 223)))
    if "down" in names:
        out.append(at(9, 7, cp(220, 223, 223, 223, 223, 223, 220)))
    out.append(BLUE)
    if "upahead" in names:
        out.append(at(4, 9, cp(223, 223, 223)))
    if "downahead" in names:
        out.append(at(7, 9, cp(220, 220, 220)))
    out.append(RED)
    if "chestahead" in names:
        out.append(at(6, 9, cp(220, 219, 220)) + at(7, 9, cp(223, 223, 223)))
    out.append(LIGHT_RED)
    if "chest" in names:
        out.append(at(7, 7, cp(220, 219, 219, 219, 219, 219, 220)))
        out.append(at(8, 7, cp(219, 219, 219, 254, 219, 219, 219)))
        out.append(at(9, 7, cp(219) * 7))
    out.append(BLINKING_WHITE)
    if "end" in names:
        out.append(at(5, 9, "END"))
    if "endhere" in names:
        out.append(at(5, 8, "E N D"))
    out.append(BRIGHT_WHITE)
    if "start" in names:
        out.append(at(5, 8, "START"))
    if "starthere" in names and room_code[0] != "1":
        out.append(at(5, 6, "S T A R T"))
    return "".join(out).encode("latin-1")


def status_values() -> bytes:
    out = [LIGHT_GREEN, BRIGHT_WHITE]
    values = [
        (9, 45, "North"), (5, 32, "1234 "), (3, 31, "15 "), (3, 41, "12 "),
        (3, 51, "9 "), (4, 31, "18 "), (4, 41, "8 "), (5, 47, "-2 "),
        (7, 47, "  1500"), (6, 32, "203 "), (6, 47, "45 "), (7, 32, "429 "),
        (2, 37, "1234567 "), (8, 32, "Dagger"), (8, 47, "Leathr"), (4, 51, "11 "),
        (3, 67, "34 "), (2, 67, "12 "), (4, 67, "7 "), (5, 67, "3 "),
    ]
    for r, c, t in values:
        out.append(at(r, c, t))
    return "".join(out).encode("latin-1")


def prompt() -> bytes:
    return (BRIGHT_WHITE + at(13, 3, "There is a Troll here!") +
            LIGHT_RED + at(20, 3, "Your Command: ") + BRIGHT_WHITE).encode("latin-1")


def play_screen(args) -> bytes:
    d = args.dir
    frame = vrl.read_lines(os.path.join(d, "SCR2.VRL" if args.alt else "SCR.VRL"))[:23]
    rooms = vrl.read_lines(os.path.join(d, "RMVIEWS.VRL"))
    monsters = vrl.read_lines(os.path.join(d, "MONSTERS.VRL"))
    codes = CODES
    out = bytearray(b"\x1b[2J\x1b[H")
    for i, line in enumerate(frame):
        out += line + (b"\r\n" if i < len(frame) - 1 else b"")
    out += rooms[args.room - 1] + WHITE.encode()
    names = set(args.markers.split(",")) if args.markers else set()
    if "all" in names:
        names = {"up", "down", "upahead", "downahead", "chestahead", "chest", "start"}
    out += markers(names, codes[args.room - 1])
    if args.monster:
        out += monsters[args.monster - 1]
    if not args.alt:
        out += status_values()
    else:
        out += (LIGHT_GREEN + BRIGHT_WHITE).encode()
    out += prompt()
    if args.file:
        out += at(20, 3, "").encode()
        for line in vrl.read_lines(os.path.join(d, args.file)):
            out += line + b"\r\n"
    return bytes(out)


def sheet(path: str) -> str:
    """Every line of a picture file played back alone, four to a row."""
    lines = vrl.read_lines(path)
    shots = []
    for line in lines:
        s = vrl.Screen()
        s.put(line)
        shots.append(s)
    out = [f"{E}[0m{E}[2J{E}[H"]
    for start in range(0, len(shots), 4):
        group = shots[start:start + 4]
        out.append(WHITE + "".join(f"{n + 1:<20d}" for n in range(start, start + len(group))) + "\n")
        for r in range(1, 12):
            row = []
            for s in group:
                row.append(render_span(s, r, 1, 19) + WHITE + " ")
            out.append("".join(row) + f"{E}[0m\n")
    return "".join(out)


def to_png(data: bytes, out: str) -> None:
    import render_png
    s = vrl.Screen()
    s.put(data)
    render_png.render(s, out, scale=2)


def sheet_png(path: str, out: str, under: bytes = b"") -> None:
    """The pictures of a file side by side in one PNG, four to a row, each
    drawn over `under` (a room picture, for the creatures)."""
    import render_png
    lines = vrl.read_lines(path)
    rows = (len(lines) + 3) // 4
    big = vrl.Screen(rows=rows * 12, cols=80)
    for n, line in enumerate(lines):
        s = vrl.Screen()
        s.put(under)
        s.put(line)
        top, left = (n // 4) * 12, (n % 4) * 20
        for r in range(1, 12):
            for c in range(1, 20):
                big.chars[top + r][left + c] = s.chars[r][c]
                big.attrs[top + r][left + c] = s.attrs[r][c]
        label = str(n + 1)
        for i, ch in enumerate(label):
            big.chars[top + 12][left + 1 + i] = ch
    render_png.render(big, out, rows=rows * 12, cols=80, scale=2)


def render_span(s: vrl.Screen, row: int, c0: int, c1: int) -> str:
    out = []
    cur = None
    for c in range(c0, c1 + 1):
        a = s.attrs[row][c]
        if a != cur:
            out.append(vrl.sgr_change(None, a))
            cur = a
        out.append(s.chars[row][c])
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file", nargs="?")
    ap.add_argument("line", nargs="?", type=int)
    ap.add_argument("--dir", default=DATA)
    ap.add_argument("--sheet", action="store_true")
    ap.add_argument("--play", action="store_true")
    ap.add_argument("--room", type=int, default=36)
    ap.add_argument("--monster", type=int, default=0)
    ap.add_argument("--markers", default="")
    ap.add_argument("--alt", action="store_true")
    ap.add_argument("--over", type=int, default=0, help="with --sheet: draw over room picture N")
    ap.add_argument("--png", help="draw the result into this PNG instead (needs Pillow)")
    args = ap.parse_args()
    if args.play:
        data = play_screen(args)
        if args.png:
            to_png(data, args.png)
            return
        sys.stdout.write(vrl.cp437_to_utf8_keep_ansi(data))
        sys.stdout.flush()
        return
    if not args.file:
        ap.error("name a file, or use --play")
    path = args.file if os.path.exists(args.file) else os.path.join(args.dir, args.file)
    if args.sheet:
        if args.png:
            under = b""
            if args.over:
                under = vrl.read_lines(os.path.join(args.dir, "RMVIEWS.VRL"))[args.over - 1]
                under += WHITE.encode() + markers(set(), CODES[args.over - 1])
            sheet_png(path, args.png, under)
            return
        sys.stdout.write(sheet(path))
        return
    lines = vrl.read_lines(path)
    if args.line:
        data = b"\x1b[0m\x1b[2J\x1b[H" + lines[args.line - 1]
    else:
        data = b"\r\n".join(lines)
    sys.stdout.write(vrl.cp437_to_utf8_keep_ansi(data))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
