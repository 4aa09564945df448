// What the standings show, as data: the leader of this BBS's scoreboard and
// the league table. The game's screens and the bulletins draw the same data,
// each in its own form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/basic_text.h"
#include "players/player_file.h"

namespace players {

// The points a roster line counts with: only a character in a maze has any;
// the record keeps its points all the same.
inline float CountedPoints(const RosterEntry& e) {
  return e.MazeInPlay == 0 ? 0.0f : e.Points;
}

// The leader: the first sound record in file order with the highest counted
// points above 0 (a later one replaces it only with strictly more); null
// when nobody has scored.
const RosterEntry* ManToBeat(const std::vector<RosterEntry>& roster);
// The scoreboard's last line: "Man to Beat is NAME who has N pts." or
// "Nobody wants to play... <POUT!>". The name goes through `shown` (which
// makes stored bytes safe to show), then loses its trailing blanks.
std::string ManToBeatLine(const std::vector<RosterEntry>& roster,
                          std::string (*shown)(std::string_view));

// The league table: this BBS and every other one the league file knows,
// best first by their best player, each with its few best players.
struct LeagueTablePlayer {
  std::string Name;
  uint32_t Points = 0;
};

struct LeagueTableRow {
  std::string Name;      // the BBS's name
  std::string Reported;  // "this BBS" or "reported MM-DD-YYYY"
  std::vector<LeagueTablePlayer> Best;
};

struct LeagueTable {
  std::string League;
  std::vector<LeagueTableRow> Rows;
};

inline constexpr size_t kLeagueTableBbsWidth = 40;
inline constexpr size_t kLeagueTableNameWidth = 20;
inline constexpr const char* kNobodyScored = "    Nobody has scored yet";

// A BBS's line and a player's line of the table, as the screen shows them.
inline std::string LeagueRowText(const LeagueTableRow& row) {
  return machine::PadRight(row.Name, kLeagueTableBbsWidth) + "  " + row.Reported;
}
inline std::string LeaguePlayerText(const LeagueTablePlayer& p) {
  return "    " + machine::PadRight(p.Name, kLeagueTableNameWidth) + "    " +
         std::to_string(p.Points);
}

}  // namespace players
