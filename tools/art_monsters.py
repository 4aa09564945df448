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
OGRE = (2, 4, [
    ".....yyyyy.......",
    "....yGGGGGy......",
    "....GGGGGGG......",
    "....GRkGkRG......",
    "....GGGGGGG....y.",
    "....GWkkkWG...yy.",
    ".....GGGGG....yy.",
    "..GGGGGGGGGGG.yy.",
    ".GGGGyyyyyGGGGyy.",
    "GGG.GyyyyyGG.GGy.",
    "GG..GyyyyyGG..G..",
    "GG..yyYyYyyy.....",
    "GG..yyyyyyyy.....",
    "gG..yy.yy.yy.....",
    "....gg....gg.....",
    "....GG....GG.....",
    "....GG....GG.....",
    "...yyy....yyy....",
])

TROLL = (2, 4, [
    "......ggggg......",
    ".....gGGGGGg.....",
    ".....GYkGkYG.....",
    ".....GGGgGGG.....",
    "....GGGGgGGGG....",
    ".....GkWkWkG.....",
    "..ggggGGGGGgggg..",
    ".gGGGGGGGGGGGGGg.",
    "gGG.gGGGGGGGg.GGg",
    "gG..gGGGGGGGg..Gg",
    "gG..gGGyyyGGg..Gg",
    "gG...yyyyyyy...Gg",
    "GG...yyyyyyy...GG",
    "wkw..gGG.GGg..wkw",
    ".....gGG.GGg.....",
    ".....gGG.GGg.....",
    "....gggg.gggg....",
])

GREMLIN = (5, 6, [
    "GG.........GG",
    ".GGg.ggg.gGG.",
    "..gGGGGGGGg..",
    "...GYYGYYG...",
    "...GGGgGGG...",
    "...GkWkWkG...",
    "..g.GGGGG.g..",
    ".gG.yyyyy.Gg.",
    ".W..yyyyy..W.",
    "....gg.gg....",
    "...ggg.ggg...",
])

BANSHEE = (2, 5, [
    "....WWWWW....",
    "...WCCCCCW...",
    "..WCcWcWcCW..",
    "..WCkkCkkCW..",
    "..WCCCCCCCW..",
    "..WCCkkkCCW..",
    "..WCCkkkCCW..",
    ".WWCCCCCCCWW.",
    "CWWWWCCCWWWWC",
    "C.WWWWWWWWW.C",
    "C..WWWWWWW..C",
    "...CWWWWWC...",
    "...CWWWWWC...",
    "....CWWWC....",
    "....C.W.C....",
    "......C......",
])

DEMON = (1, 2, [
    "......R.....R......",
    "......RR...RR......",
    ".......RRRRR.......",
    "r.....RRRRRRR.....r",
    "rr....RYkRkYR....rr",
    "rrr...RRRRRRR...rrr",
    "rrrr...RWRWR...rrrr",
    "rrrrr...RRR...rrrrr",
    "rr.rrrRRRRRRRrrr.rr",
    "r...rRRRRRRRRRr...r",
    "....RR.RRRRR.RR....",
    "....RR.RRRRR.RR....",
    "....Y..rrrrr..Y....",
    ".......RR.RR.......",
    ".......RR.RR.......",
    "......RRR.RRR......",
    "......y.y.y.y......",
])

ADVENTURER = (2, 5, [
    "...wwwww.....",
    "..wWWWWWw....",
    "..wYYYYYw....",
    "..wYkYkYw...W",
    "...YYYYY....W",
    "....YYY.....W",
    ".bbbbbbbbb..W",
    "BBBBbbbbbb..W",
    "BYBBbbbbbbbyyy",
    "BYYBbbbbbb..y.",
    "BYBByyyyyy....",
    "BBBBbbbbbb....",
    ".BB.bbbbbb....",
    "....bb..bb....",
    "....bb..bb....",
    "....yy..yy....",
    "...yyy..yyy...",
])

ALL = [OGRE, TROLL, GREMLIN, BANSHEE, DEMON, ADVENTURER]


def monster_picture(n: int) -> dict:
    top, left, pixels = ALL[n - 1]
    return halfblock_picture(top, left, pixels)
