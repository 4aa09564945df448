// The league file "VORREL.LEA": what this BBS knows of its league, rewritten
// whole (temporary file and rename) under the data lock.
//
// Records of 128 bytes, text padded with blanks, numbers little-endian:
//   'O' this BBS: id (16), last sequence sent (20, decimal text), number of
//       the last announcement an older version of the door sent (single;
//       announcements up to it count as sent)
//   'B' another BBS: id (16), name (40), last sequence accepted (20, decimal
//       text), time of that packet (20, YYYY-MM-DDTHH:MM:SSZ), version of
//       that packet (1 byte, '1' or '2'; blank: 1)
//   'P' a player of another BBS: BBS id (16), name (20), points (single),
//       in a maze (int16, 1 or 0)
//   'S' announcements of this BBS already sent: this BBS's id (16), then up
//       to 6 announcement ids (16 each)
//   'N' announcements of another BBS already stored here: its id (16), then
//       up to 6 announcement ids (16 each), oldest first
// A record of another kind, or one that does not check out, is skipped, so a
// damaged file loses what it lost and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "league/packet.h"

namespace league {

inline constexpr const char* kLeagueFileName = "VORREL.LEA";
inline constexpr size_t kLeagueRecordLength = 128;
// The best players kept of each BBS: the table shows the top of each list.
inline constexpr size_t kBestKept = 10;
// The announcement ids kept of each BBS: more than two packets' worth, so a
// BBS that sends its recent announcements again (its league file lost)
// has them all recognised.
inline constexpr size_t kSeenKept = 2 * kMaxAnnouncements;
// This BBS's sent announcements still in its message file: no more than
// the file holds.
inline constexpr size_t kSentKept = 100000;

struct LeagueBbs {
  std::string Id;
  std::string Name;
  uint64_t Sequence = 0;
  std::string Time;
  std::vector<LeaguePlayer> Best = {};  // best first
  int Version = kPacketVersion1;
  std::vector<std::string> Seen = {};  // announcement ids stored, oldest first
};

struct LeagueState {
  std::string OwnId;
  uint64_t OwnSequence = 0;
  float LastAnnouncementSent = 0;
  std::vector<std::string> Sent;  // ids of this BBS's announcements sent
  std::vector<LeagueBbs> Bbses;

  LeagueBbs* Find(const std::string& id);
  // The BBS of `id`, added when missing.
  LeagueBbs& Add(const std::string& id);
  // Keeps the BBSes `keep` says yes to.
  template <typename Keep>
  void KeepOnly(Keep keep) {
    std::erase_if(Bbses, [&](const LeagueBbs& b) { return !keep(b); });
    Reindex();
  }

 private:
  void Reindex();
  std::unordered_map<std::string, size_t> index_;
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
