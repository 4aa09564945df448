#!/usr/bin/env python3
"""The soak's checks of the data files and the kill-offs, each shown to
fail: a sound data directory passes, and every hand-damaged copy of it in
the table is reported."""

import collections
import importlib.util
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "soak_nodes", os.path.join(HERE, "..", "..", "bench", "soak_nodes.py"))
soak = importlib.util.module_from_spec(spec)
spec.loader.exec_module(soak)


def player(name="N1001", maze=1, room=2, facing=3, strength=12, others=(9, 10, 11, 12, 13),
           hp=60, level=0, counts=(100, 250, 40, 2, 5), weapon="Dagger", armour="Leathr",
           health=20, date="12-31-2026", plays=1) -> bytearray:
    r = bytearray(88)
    r[0:20] = name.ljust(20).encode("latin-1")
    struct.pack_into("<9h", r, 20, maze, room, facing, strength, *others)
    struct.pack_into("<2h", r, 38, hp, level)
    struct.pack_into("<5f", r, 42, *counts)
    r[62:68] = weapon.ljust(6).encode("latin-1")
    r[68:74] = armour.ljust(6).encode("latin-1")
    struct.pack_into("<h", r, 74, health)
    r[76:86] = date.ljust(10).encode("latin-1")
    struct.pack_into("<h", r, 86, plays)
    return r


def message(to="ALL", sender="N1002", line1="soak note 1-1 from N1002", number=1.0,
            time_text="20:15:00", date="12-31-2026") -> bytearray:
    r = bytearray(b" " * 287)
    for at, width, value in ((0, 20, to), (20, 20, sender), (40, 8, time_text), (48, 10, date),
                             (58, 75, line1)):
        r[at:at + width] = value.ljust(width)[:width].encode("latin-1")
    struct.pack_into("<f", r, 283, number)
    return r


def new_record() -> bytearray:
    """A new caller's record: written before any character is rolled."""
    return player(name="N3001", maze=0, room=0, facing=0, strength=0, others=(0, 0, 0, 0, 0), hp=0,
                  counts=(0, 0, 0, 0, 0), weapon="", armour="", health=0)


class Checks(unittest.TestCase):
    def run_checks(self, players, messages, sent=(), announced=None, entries=None):
        stats = soak.Stats()
        for tag in sent:
            stats.sent[tag] = "sure"
        stats.deleted["1-2"] = "sure"  # the freed slot's note
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "VORREL.USR"), "wb") as f:
                f.write(b"".join(bytes(p) for p in players))
            with open(os.path.join(d, "VORREL.MSG"), "wb") as f:
                f.write(b"".join(bytes(m) for m in messages))
            _, damaged_players, records = soak.check_players(d, stats)
            told, _, damaged_messages = soak.check_messages(d, stats)
            kills = soak.check_kill_offs(announced if announced is not None else told,
                                         collections.Counter(entries or {}), records, stats)
        return damaged_players + damaged_messages + kills, stats.problems

    def sound(self):
        dead = player(name="N2001", maze=0, hp=-3)
        freed = message(to=soak.EMPTY_SLOT, line1="soak note 1-2 from N1002", number=2)
        kill = message(sender="Game Control", line1="N1001 killed off N2001 on 12-31-2026",
                       number=3)
        return ([player(), dead, new_record()], [message(), freed, kill, bytearray(287)],
                ["1-1", "1-2"], {"N2001": 1})

    def test_a_sound_directory_passes(self):
        players, messages, sent, entries = self.sound()
        damaged, problems = self.run_checks(players, messages, sent, entries=entries)
        self.assertEqual((damaged, problems), (0, []))

    def test_each_damaged_file_is_reported(self):
        def set_player(i, **fields):
            def change(players, messages):
                p = players[i]
                players[i] = player(**{**FIELDS[i], **fields})
                del p
            return change

        def raw(i, at, data):
            def change(players, messages):
                players[i][at:at + len(data)] = data
            return change

        def slot(i, at, data):
            def change(players, messages):
                messages[i][at:at + len(data)] = data
            return change

        cases = {
            "zeroed attributes and level": set_player(0, others=(0, 0, 0, 0, 0)),
            "level -5": set_player(0, level=-5),
            "armour unknown": set_player(0, armour="Robe"),
            "health rate 0 with a character": set_player(0, health=0),
            "health rate 21": set_player(0, health=21),
            "plays 7": set_player(0, plays=7),
            "strength 40": set_player(0, strength=40),
            "gold a fraction": set_player(0, counts=(1.5, 250, 40, 2, 5)),
            "date 13-01-2026": set_player(0, date="13-01-2026"),
            "a control byte in the name": raw(0, 3, b"\x1b"),
            "a new record with hit points": set_player(2, hp=5),
            "a whole zeroed player record": raw(1, 0, bytes(88)),
            "a torn player file": lambda players, messages: players.append(bytearray(40)),
            "a freed slot with garbage": slot(1, 40, b"\x00\x01\x02"),
            "a freed slot with no number": slot(1, 283, struct.pack("<f", 0)),
            "an empty slot that is not all zeros": slot(3, 100, b"x"),
            "a slot for nobody the soak knows": slot(0, 0, b"ZED".ljust(20)),
        }
        FIELDS = {0: {}, 1: {"name": "N2001", "maze": 0, "hp": -3},
                  2: dict(name="N3001", maze=0, room=0, facing=0, strength=0, others=(0, 0, 0, 0, 0), hp=0,
                          counts=(0, 0, 0, 0, 0), weapon="", armour="", health=0)}
        for what, change in cases.items():
            with self.subTest(what):
                players, messages, sent, entries = self.sound()
                change(players, messages)
                damaged, problems = self.run_checks(players, messages, sent, entries=entries)
                self.assertGreater(damaged, 0, what)
                self.assertTrue(problems, what)

    def test_a_character_killed_off_twice_is_reported(self):
        players, messages, sent, entries = self.sound()
        twice = collections.Counter({("N1001", "N2001"): 2})
        damaged, problems = self.run_checks(players, messages, sent, announced=twice,
                                            entries=entries)
        self.assertEqual(damaged, 1)
        self.assertIn("N2001 was killed off 2 times", problems[0])
        # one entry, still in the maze: not killed off at all since
        players[1] = player(name="N2001")
        damaged, problems = self.run_checks(players, messages, sent,
                                            announced=collections.Counter({("N1001", "N2001"): 1}),
                                            entries=entries)
        self.assertEqual(damaged, 1, problems)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()
