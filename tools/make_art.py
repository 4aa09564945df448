#!/usr/bin/env python3
"""Writes the game's display files into data/ (or the directory given):
RMVIEWS.VRL, MONSTERS.VRL, SCR.VRL, SCR2.VRL, INSTR.VRL, WINNER.VRL and
LOSER.VRL, CP437 text with ANSI sequences, lines ending CR LF.

The files are committed as generated; a sysop may also edit them by hand,
keeping each file's line structure (see data/README-art.txt).
"""

from __future__ import annotations

import os
import sys

import art_monsters
import art_rooms
import art_screens
import art_texts
import vrl

HERE = os.path.dirname(os.path.abspath(__file__))


def main(out_dir: str) -> None:
    os.makedirs(out_dir, exist_ok=True)

    def write(name, lines):
        vrl.write_lines(os.path.join(out_dir, name), lines)

    write("RMVIEWS.VRL", [vrl.encode_picture(art_rooms.room_picture(code))
                          for code in art_rooms.room_codes()])
    write("MONSTERS.VRL", [vrl.encode_picture(art_monsters.monster_picture(n))
                           for n in range(1, 7)])
    write("SCR.VRL", art_screens.scr())
    write("SCR2.VRL", art_screens.scr2())
    write("INSTR.VRL", art_texts.instructions())
    write("WINNER.VRL", art_texts.ending(art_texts.WINNER))
    write("LOSER.VRL", art_texts.ending(art_texts.LOSER))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "data"))
