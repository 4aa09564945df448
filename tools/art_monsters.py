"""The six creatures drawn over the room view: five monsters and another
player's character. Each is pixel art, two pixels to a text row, drawn
with half blocks; '.' is transparent (the room shows through).

Colour letters: k r g y b m c w dark, K R G Y B M C W bright (K dark grey).
A text cell can hold one bright colour over one dark one, so the art keeps
two bright colours from meeting in the same cell where it can.
"""

from __future__ import annotations

from vrl import halfblock_picture

# Each entry: (top text row, left column, pixel rows).
OGRE = (2, 2, [
    "......yyyy.......",
    ".....yyyyyy......",
    ".....RkyyRk......",
    ".....yyyyyy......",
    ".....yWyyWy......",
    "......yyyy....WW.",
    "...yyyyyyyyyy.WW.",
    "..yyyyyyyyyyyyWW.",
    ".yyy.rrrrrr.yyWW.",
    ".yy..rrrrrr..yy..",
    ".yy..rrrrrr......",
    ".yy..rrrrrr......",
    ".....rr..rr......",
    ".....KK..KK......",
    ".....KK..KK......",
    "....KKK..KKK.....",
])

TROLL = (2, 2, [
    "......gggggg.....",
    ".....gGGGGGGg....",
    ".....GYkGGkYG....",
    ".....GGGGGGGG....",
    "......GGggGG.....",
    ".....GGWGGWGG....",
    "...gGGGGGGGGGGg..",
    "..gGGGGGGGGGGGGg.",
    ".gGG.GGGGGGGG.GGg",
    ".gG..GGGGGGGG..Gg",
    ".gG..GGkkkkGG..Gg",
    ".GG...kkkkkk...GG",
    ".Gg...GG..GG...gG",
    "......GG..GG.....",
    ".....gGG..GGg....",
    ".....ggg..ggg....",
])

GREMLIN = (5, 4, [
    "MM.........MM",
    ".MMm.mmm.mMM.",
    "..mMMMMMMMm..",
    "...MYYMYYM...",
    "...MMMmMMM...",
    "...MWkWkWM...",
    "..m.MMMMM.m..",
    ".mM.MMMMM.Mm.",
    ".W..MMMMM..W.",
    "....mm.mm....",
    "...mmm.mmm...",
])

BANSHEE = (2, 4, [
    "....WWWWWW....",
    "...WWWWWWWW...",
    "..WWCCCCCCWW..",
    "..WCkkCCkkCW..",
    "..WCCCCCCCCW..",
    "..WCCCkkCCCW..",
    "..WWCCkkCCWW..",
    "C.WWWCCCCWWW.C",
    "CC.WWWWWWWW.CC",
    ".CCWWWWWWWWCC.",
    "...WWWWWWWW...",
    "...cWWWWWWc...",
    "....WWWWWW....",
    "....cWcWWc....",
    ".....c.cc.....",
    "......c.......",
])

DEMON = (1, 2, [
    ".....R.....R.....",
    ".....RR...RR.....",
    "......RRRRR......",
    "r....RRRRRRR....r",
    "rr...RYkRkYR...rr",
    "rrr..RRRRRRR..rrr",
    "rrrr..RWRWR..rrrr",
    "rrrrr..RRR..rrrrr",
    "r.rrrRRRRRRRrrr.r",
    "...rRRRRRRRRRr...",
    "...RR.RRRRR.RR...",
    "...RR.RRRRR.RR...",
    "...Y..rrrrr..Y...",
    "......RR.RR......",
    "......RR.RR......",
    ".....RRR.RRR.....",
    ".....Y.Y.Y.Y.....",
])

ADVENTURER = (2, 4, [
    "...wwwww......",
    "..wWWWWWw.....",
    "..WYYYYYW.....",
    "..WYkYkYW...W.",
    "...YYYYY....W.",
    "....YYY.....W.",
    ".bbbbbbbbb..W.",
    "BBBBbbbbbb..W.",
    "BYBBbbbbbbbyyy",
    "BYYBbbbbbb..y.",
    "BYBByyyyyy....",
    "BBBBbbbbbb....",
    ".BB.bbbbbb....",
    "....bb..bb....",
    "....bb..bb....",
    "....rr..rr....",
    "...rrr..rrr...",
])

ALL = [OGRE, TROLL, GREMLIN, BANSHEE, DEMON, ADVENTURER]


# The side openings' arrows stay visible whatever stands in the room.
KEEP_CLEAR = {(6, 2), (6, 18)}


def monster_picture(n: int) -> dict:
    top, left, pixels = ALL[n - 1]
    cells = halfblock_picture(top, left, pixels)
    return {pos: cell for pos, cell in cells.items() if pos not in KEEP_CLEAR}
