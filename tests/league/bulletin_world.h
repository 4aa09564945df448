// A small data directory for the bulletins: players (one named like markup,
// one like an @-code, one with CP437 letters, a dead one, two damaged
// records), the maze list (a name with control bytes), announcements of the
// game and of the league (one like a script, two damaged), and a league of
// four BBSes, on a fixed clock.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "league/league.h"
#include "machine/record_file.h"
#include "players/messages.h"
#include "tests/support/data_dir.h"
#include "tests/support/fake_clock.h"

namespace bulletin_test {

inline players::PlayerRecord Character(const std::string& name, int maze, float points,
                                       int level = 1, float kills = 0, float gold = 0) {
  players::PlayerRecord r;
  r.PlayerName = name;
  r.MazeInPlay = maze;
  r.Points = points;
  r.Level = level;
  r.Kills = kills;
  r.Gold = gold;
  r.WeaponName = "Dagger";
  r.ArmourName = "Leathr";
  r.HealthRate = 20;
  r.LastPlayDate = "12-30-2026";
  return r;
}

inline players::MessageRecord Announcement(const std::string& from, const std::string& text,
                                           float number, const std::string& date,
                                           const std::string& line2 = "",
                                           const std::string& to = "ALL") {
  players::MessageRecord m;
  m.MessageTo = to;
  m.MessageFrom = from;
  m.MessageTime = "21:05:40";
  m.MessageDate = date;
  m.MessageLine1 = text;
  m.MessageLine2 = line2;
  m.MessageNumber = number;
  return m;
}

inline void PutPlayers(const std::string& dir, const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  machine::ReplaceFile(dir + "/" + players::kPlayerFileName, bytes);
}

inline std::string Encoded(const players::MessageRecord& m) {
  return players::EncodeMessage(m);
}

// The fixed data directory of the golden files.
inline void MakeWorld(const std::string& dir) {
  using players::EncodePlayer;
  std::string nameless = EncodePlayer(Character("", 1, 500));
  std::string impossible = EncodePlayer(Character("NAN POINTS", 1, 0));
  const float nan = std::nanf("");
  impossible.replace(46, 4, reinterpret_cast<const char*>(&nan), 4);
  PutPlayers(dir, {EncodePlayer(Character("ANN", 1, 1234, 3, 4, 560)),
                   EncodePlayer(Character("<B>&AMP;</B>", 2, 2048, 5, 7, 99)),
                   EncodePlayer(Character("BOB", 0, 9000, 9, 9, 0)),
                   EncodePlayer(Character("CAF\x82 Z\x94"
                                          "E",
                                          1, 77, 2, 1, 12)),
                   nameless, EncodePlayer(Character("EVE @CLS@", 9, 10)), impossible,
                   EncodePlayer(Character("TIE", 2, 77, 1, 0, 0))});
  machine::ReplaceFile(dir + "/MAZES.DAT",
                       machine::PadRight("The Caverns\x1b[2J of\x7F\001Doom", 30) +
                           machine::PadRight("Ice Palace of the \x9Cord", 30));

  std::string no_number = players::EncodeMessage(
      Announcement("Game Control", "a record with a broken number", 0, "12-31-2026"));
  no_number.replace(283, 4, "\xff\xff\xff\xff", 4);
  std::string messages;
  for (const players::MessageRecord& m : std::vector<players::MessageRecord>{
           Announcement("Game Control", "ANN Solved Maze #1 on 12-30-2026/21:05:40", 1,
                        "12-30-2026"),
           Announcement("ANN", "hello, everybody", 2, "12-30-2026"),
           Announcement("Game Control", "ANN killed you off 12-30-2026", 3, "12-30-2026", "",
                        "BOB"),
           Announcement("Game Control", "ANN killed off BOB on 12-30-2026", 4, "12-30-2026"),
           Announcement("League Control", "ZED Solved Maze #2 on 12-29-2026/10:00:00", 5,
                        "12-31-2026", "  reported by Alpha BBS"),
           Announcement("Game Control", "<script>alert(1)</script>", 6, "12-31-2026"),
           Announcement("[>EMPTY<]", "a free slot", 7, "12-31-2026", "", "[>EMPTY<]"),
           Announcement("Game Control", "(the record with the broken number)", 8, "12-31-2026"),
           Announcement(
               "League Control",
               "QUENTIN THE UNREASONABLY PATIENT killed off MORTIMER THE BOLD on 12-31-2026!", 9,
               "12-31-2026", "  reported by Gamma & Sons <BBS>"),
           Announcement("Game Control", "a record without a date", 10, "yesterday")})
    messages += m.MessageNumber == 8 ? no_number : Encoded(m);
  machine::ReplaceFile(dir + "/" + players::kMessageFileName, messages + "torn");

  machine::ReplaceFile(dir + "/vorrel.cfg",
                       "LEAGUE=Test League\nLEAGUE_BBS=beta\nLEAGUE_BBS_NAME=The Beta Board\n"
                       "LEAGUE_SECRET=league-secret-for-the-test\n");
  machine::ReplaceFile(dir + "/DOOR.CFG", "Door File BBS\r\n\r\n\r\nDOOR.SYS\r\n19200\r\n");
  league::LeagueState state;
  state.Bbses.push_back({"alpha",
                         "Alpha BBS",
                         9,
                         "2026-12-29T23:00:00Z",
                         {{"ZED", 4321, true}, {"YOLANDA", 12, true}}});
  state.Bbses.push_back(
      {"gamma", "Gamma & Sons <BBS>", 3, "2026-12-30T08:15:00Z", {{"Q<i>", 50, true}}});
  state.Bbses.push_back({"delta", "Delta Quiet", 2, "2026-12-28T08:15:00Z", {}});
  league::SaveLeague(dir, state);
}

inline test_support::FakeClock FixedClock() {
  return test_support::FakeClock(2026, 12, 31, 21, 30, 0);
}

}  // namespace bulletin_test
