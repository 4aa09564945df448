// The league file "VORREL.LEA": what this BBS knows of its league, rewritten
// whole (temporary file and rename) under the data lock.
//
// Records of 128 bytes, text padded with blanks, numbers little-endian:
//   'O' this BBS: id (16), last sequence sent (20, decimal text), number of
//       the last announcement sent (single)
//   'B' another BBS: id (16), name (40), last sequence accepted (20, decimal
//       text), time of that packet (20, YYYY-MM-DDTHH:MM:SSZ)
//   'P' a player of another BBS: BBS id (16), name (20), points (single),
//       in a maze (int16, 1 or 0)
// A record of another kind, or one that does not check out, is skipped, so a
// damaged file loses what it lost and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/packet.h"

namespace league {

inline constexpr const char* kLeagueFileName = "VORREL.LEA";
inline constexpr size_t kLeagueRecordLength = 128;
// The best players kept of each BBS: the table shows the top of each list.
inline constexpr size_t kBestKept = 10;

struct LeagueBbs {
  std::string Id;
  std::string Name;
  uint64_t Sequence = 0;
  std::string Time;
  std::vector<LeaguePlayer> Best;  // best first
};

struct LeagueState {
  std::string OwnId;
  uint64_t OwnSequence = 0;
  float LastAnnouncementSent = 0;
  std::vector<LeagueBbs> Bbses;

  LeagueBbs* Find(const std::string& id);
};

std::string EncodeLeague(const LeagueState& state);
LeagueState DecodeLeague(std::string_view bytes);

// DIR's league file; empty when missing.
LeagueState LoadLeague(const std::string& dir);
void SaveLeague(const std::string& dir, const LeagueState& state);

// The players of a packet that count in the table: in a maze with points
// above 0, best first (file order among equals), at most kBestKept.
std::vector<LeaguePlayer> BestPlayers(const std::vector<LeaguePlayer>& players);

}  // namespace league
