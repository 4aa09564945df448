"""The instructions (INSTR.VRL) and the two endings (WINNER.VRL, LOSER.VRL).

The instructions are sent line by line with the game's counted output,
which stops with "Press ANY KEY to continue: " after every 24th line. So
each page here is 24 lines: a blank line (the one that scrolls away on a
24-row screen) and 23 lines of text; the last page is one line shorter,
since the game pauses after the file of its own accord.

Markup in the texts: {c} switches to colour letter c (vrl.colour_of); the
instructions drop it (see instructions()).
"""

from __future__ import annotations

import re

from vrl import ESC, colour_of

PAGE_TEXT_LINES = 23


def markup(text: str) -> str:
    """{c} colour switches to SGR sequences."""
    def sgr(m):
        n = colour_of(m.group(1))
        return f"{ESC}[0;{'1;' if n >= 8 else ''}{30 + (n & 7)};40m"
    return re.sub(r"\{([krgybmcwKRGYBMCW])\}", sgr, text)


def visible_length(text: str) -> int:
    return len(re.sub(r"\{.\}", "", text))


H = "{Y}"   # headings
T = "{w}"   # text
K = "{W}"   # keys and names

PAGES = [
    [
        f"{{B}}═══════════════════════════ {{Y}}How to play Vorrel! {{B}}═══════════════════════════",
        "",
        f"{T}You are deep in a maze of rooms, and you see it through your own eyes.",
        f"{T}Somewhere in it is the {K}goal room{T}: walk into it and you have won the maze.",
        f"{T}Between you and it wait monsters, treasure chests, pitfalls, holes in the",
        f"{T}floor and ceiling, and the characters of the other players.",
        "",
        f"{H}THE SCREEN",
        f"{T}  Top left is your view: the room you stand in and, through an open",
        f"{T}  passage ahead, the next room. An opening to the side is marked {K}<{T} or {K}>{T};",
        f"{T}  an arrow on the floor means the way ahead is open. Holes show in the",
        f"{T}  ceiling and the floor, chests as red boxes; {K}START{T} and {K}END{T} mark the",
        f"{T}  start and goal rooms. The panel on the right shows your points, your",
        f"{T}  six attributes (Str is your fighting strength), hit points, gold, the",
        f"{T}  room you are in, the goal room's number and the way you face.",
        "",
        f"{H}MOVING{T}   (keep NUM LOCK on: the number keys work like a keypad)",
        f"  {K}8{T} or {K}N{T}   step forward              {K}9{T} or {K}U{T}   climb up through a hole",
        f"  {K}4{T} or {K}W{T}   turn left                 {K}3{T} or {K}D{T}   climb down through a hole",
        f"  {K}6{T} or {K}E{T}   turn right                {K}0{T} or {K}R{T}   go back to the room before",
        f"  {K}2{T} or {K}S{T}   turn around",
        f"{T}  Every step into a new room earns a point. Up and down change your Level.",
        f"{T}  Twenty moves tire you: you lose a point of strength.",
    ],
    [
        f"{{B}}══════════════════════════════ {{Y}}More commands {{B}}═══════════════════════════════",
        "",
        f"  {K}7{T} or {K}G{T}   open a chest              {K}H{T}        heal (see below)",
        f"  {K}5{T} or {K}F{T}   fight                     {K}B{T}        buy a weapon",
        f"  {K}M{T}        send mail to a player     {K}C{T}        read your mail",
        f"  {K}P{T}        the players and scores    {K}L{T}        screen with or without the panel",
        f"  {K}X{T}        start over: a new character, no points, back at the start",
        f"  {K}Q{T}        quit for now: next time you go on where you stopped",
        f"  {K}Enter{T}    show what is in the room again",
        "",
        f"{H}HEALING",
        f"{T}  After {K}H{T} every turn gives back a hit point and a point of strength, up",
        f"{T}  to your best, and cures sickness bit by bit. A key that does nothing",
        f"{T}  passes no time, so it heals nothing either.",
        "",
        f"{H}MONSTERS{T}                                     strength   hit points",
        f"{K}  Ogre{T}      slow, but it fills the doorway        14          20",
        f"{K}  Troll{T}     would rather block your way           15          30",
        f"{K}  Gremlin{T}   small, quick and nasty                17          45",
        f"{K}  Banshee{T}   seldom in your way, often at you      20          65",
        f"{K}  Demon{T}     never stands aside: it attacks        25          80",
        f"{T}  A monster may only bar the way, or attack at once. Press {K}5{T} or {K}F{T} to strike",
        f"{T}  again, {K}R{T} to run back to the room you came from.",
    ],
    [
        f"{{B}}═════════════════════════ {{Y}}Victory, treasure and traps {{B}}══════════════════════",
        "",
        f"{T}  A monster you defeat drops {K}50{T} to {K}249{T} gold pieces. Points for a kill grow",
        f"{T}  with every round you have fought this session. Other players' characters",
        f"{T}  wait where their players left them: they may attack, and if you defeat",
        f"{T}  one you take all its gold and its player must start again.",
        "",
        f"{H}CHESTS{T}   (press {K}7{T} or {K}G{T} in the room; opening one adds your gold to your points)",
        f"{K}  Gold Pieces{T}   up to $500          {K}Chain Mail{T}   hit points +5",
        f"{K}  Magic Axe{T}     strength +5         {K}Plate Mail{T}   hit points +8",
        f"{K}  Magic Sword{T}   strength +8",
        f"{T}  A weapon or armour counts only when it is better than what you carry.",
        f"{T}  Not every chest is glad to be opened.",
        "",
        f"{H}PITFALLS",
        f"{T}  Some rooms move you somewhere else. Some carry a plague: heal at once.",
        f"{T}  Some floors give way with no escape. And not every hole in the floor",
        f"{T}  leads anywhere: think twice before you walk on past one.",
        "",
        f"{H}THE WEAPON SHOP{T}   (press {K}B{T} anywhere in the maze)",
        f"{K}  Axe{T}     $500   strength +1        {K}Sword{T}   $750   hit points +2",
        f"{{G}}                     Good luck, and mind the floor!",
    ],
]


def plain(text: str) -> str:
    return re.sub(r"\{.\}", "", text)


def instructions() -> list[str]:
    """Plain CP437 text: the game sends these lines as they are in every
    mode, so a caller without colour (and the sysop's copy of counted
    lines) would otherwise get the colour sequences as text."""
    lines = []
    for n, page in enumerate(PAGES):
        last = n == len(PAGES) - 1
        want = PAGE_TEXT_LINES - 1 if last else PAGE_TEXT_LINES
        assert len(page) == want, (n, len(page))
        for line in page:
            assert visible_length(line) <= 79, line
        lines.append("")
        lines.extend(plain(line) for line in page)
    return lines


# The endings replace the play screen from row 1: each line puts the cursor
# at the start of its own row and erases what the play screen left there,
# so the picture lands on the same rows wherever the cursor was and however
# many rows the caller's terminal has. The closing banner follows on rows
# 22 and 23 (and its page pause on 24), so an ending stays within rows 1-21.
ENDING_LAST_ROW = 21
WINNER = [
    "",
    "{Y}                 .           *            .          *          .",
    "{Y}        *      {W}\\ | /{Y}          .      {W}\\ | /{Y}       .          *",
    "{Y}             {W}-- {Y}*{W} --{Y}    *            {W}-- {Y}*{W} --{Y}          *",
    "{Y}    .          {W}/ | \\{Y}          .      {W}/ | \\{Y}     *          .",
    "",
    "{R}       ▄▀▀▀▄ ▄▀▀▀▄ █▄  █ ▄▀▀▀▀ █▀▀▀▄ ▄▀▀▀▄ ▀▀█▀▀ ▄▀▀▀▀ █",
    "{Y}       █     █   █ █ ▀▄█ █  ▄▄ █▄▄▄▀ █▄▄▄█   █   ▀▀▀▄▄ █",
    "{G}       ▀▄▄▄▀ ▀▄▄▄▀ ▀   ▀ ▀▄▄▄▀ ▀   ▀ ▀   ▀   ▀   ▄▄▄▄▀ ▄",
    "",
    "{W}                 ▄▄▄▄▄▄▄▄▄▄▄",
    "{Y}                 ███████████{W}     You have walked out of the maze",
    "{Y}                  ▀███████▀{W}      with your head held high.",
    "{Y}                    ▀███▀",
    "{Y}                     ▐█▌{c}         Word of it goes out to every player,",
    "{Y}                   ▄▄███▄▄{c}       and a new maze waits for your next call.",
    "{y}                   ▀▀▀▀▀▀▀",
    "",
    "{w}",
]

def _tombstone() -> list[str]:
    inner = 25  # the stone's face between its two edges
    left = " " * 22

    def face(text="", colour="{W}"):
        return f"{left}{{K}}█{colour}{text.center(inner)}{{K}}█"

    grass = "{g}▄█▄▄█▄▄▄▄█▄▄█▄▄▄▄▄▄▄"
    return [
        "",
        f"{left}{{K}}    {'▄' * 19}",
        f"{left}{{K}}  ▄█▀▀{{w}}{'▄' * 15}{{K}}▀▀█▄",
        f"{left}{{K}}▄█▀{{w}}                     {{K}}▀█▄",
        face("R . I . P .", "{W}"),
        face(),
        face("Here lies one", "{w}"),
        face("who went ahead", "{w}"),
        face("when the maze", "{w}"),
        face("said turn back.", "{w}"),
        face(),
        face("▄▄█▄▄", "{w}"),
        face("█", "{w}"),
        f" {grass}{{K}}█{{y}}{'▄' * inner}{{K}}█{grass}",
        "{y} " + "▀" * 69,
        "",
        "{R}                          Your adventure ends here.",
        "{w}                A new character waits for you at your next maze.",
        "{w}",
    ]


LOSER = _tombstone()


def ending(lines: list[str]) -> list[str]:
    # Blank lines above and below centre the picture and erase every row
    # of the play screen.
    spare = ENDING_LAST_ROW - len(lines)
    assert spare >= 0, len(lines)
    lines = [""] * (spare // 2) + lines + [""] * (spare - spare // 2)
    out = []
    for row, line in enumerate(lines, 1):
        assert visible_length(line) <= 79, line
        # The first line also sets plain colours: the erase uses the
        # current background, and the game may have left any colour set.
        reset = f"{ESC}[0m" if row == 1 else ""
        out.append(f"{reset}{ESC}[{row}H" + markup(line) + f"{ESC}[K")
    return out
