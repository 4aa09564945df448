// A league packet: one BBS's scoreboard and announcements, as a small
// signed text file that the BBSes' mailers carry between systems.
//
// Format (bytes; every line ends with LF; fields are separated by one TAB;
// no field holds a control byte):
//
//   VORREL-LEAGUE<TAB>1 or 2
//   League<TAB>league name
//   From<TAB>bbs id<TAB>bbs name
//   Sequence<TAB>n               decimal, grows with every export
//   Time<TAB>YYYY-MM-DDTHH:MM:SSZ
//   Players<TAB>count
//   P<TAB>points<TAB>Y|N<TAB>name   one line a player; Y: in a maze now
//   Announcements<TAB>count
//   A<TAB>line 1<TAB>line 2<TAB>line 3              version 1
//   A<TAB>id<TAB>line 1<TAB>line 2<TAB>line 3       version 2; id: 16 hex
//                                digits the sending BBS gave the announcement
//   Signature<TAB>hex             version 1: HMAC-SHA256 of every byte above,
//                                keyed by the league's shared secret;
//                                version 2: Ed25519 signature of every byte
//                                above by the key of the BBS of From
//
// Reading checks the size first, then the signature, then every field, so
// nothing of an unsigned or altered packet is looked at beyond the sender's
// id that names the key to check it with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "league/signing.h"

namespace league {

// Version 1 is signed with the league's shared secret, version 2 with the
// sending BBS's own key.
inline constexpr int kPacketVersion1 = 1;
inline constexpr int kPacketVersion2 = 2;
inline constexpr size_t kAnnouncementIdLength = 16;
inline constexpr size_t kMaxPacketBytes = 1 << 20;
inline constexpr size_t kMaxPlayers = 10000;
inline constexpr size_t kMaxAnnouncements = 500;
inline constexpr size_t kLeagueNameWidth = 30;
inline constexpr size_t kBbsIdWidth = 16;
inline constexpr size_t kBbsNameWidth = 40;
inline constexpr size_t kPlayerNameWidth = 20;
inline constexpr size_t kLineWidth = 75;
// Whole numbers a single-precision points field holds exactly.
inline constexpr uint32_t kMaxPoints = 16777215;
// Sequence numbers stay below 2^53 so any tool reading them as a double
// keeps them exact.
inline constexpr uint64_t kMaxSequence = (uint64_t{1} << 53) - 1;

struct LeaguePlayer {
  std::string Name;
  uint32_t Points = 0;
  bool InMaze = false;
};

struct Announcement {
  std::string Line1, Line2, Line3;
  std::string Id;  // version 2: the identity its BBS gave it; empty in version 1
};

struct Packet {
  int Version = kPacketVersion2;
  std::string League;
  std::string BbsId;
  std::string BbsName;
  uint64_t Sequence = 0;
  std::string Time;  // YYYY-MM-DDTHH:MM:SSZ
  std::vector<LeaguePlayer> Players;
  std::vector<Announcement> Announcements;
};

// The signed bytes of `p`. Fields are expected valid (see the checks below);
// text that is not is made so: control bytes become blanks, widths are cut.
// Version 1, signed with the shared secret:
std::string EncodePacket(const Packet& p, std::string_view secret);
// Version 2, signed with this BBS's key:
std::string EncodePacket(const Packet& p, const SigningKey& key);

// What a packet is checked against: the league's shared secret (empty: no
// version 1 packet is taken) and the members' public keys by BBS id.
struct Trust {
  std::string_view secret;
  const std::unordered_map<std::string, std::string>* keys = nullptr;
};

// Why a packet was not accepted, or nothing when it was read.
struct PacketResult {
  std::optional<Packet> packet;
  std::string reason;  // empty when accepted
};

// Reads and checks `bytes` against `trust` and `league` (the league this
// BBS belongs to). Never throws on any input.
PacketResult ReadPacket(std::string_view bytes, const Trust& trust, std::string_view league);
// The same, for a league of version 1 packets only.
PacketResult ReadPacket(std::string_view bytes, std::string_view secret, std::string_view league);

bool ValidAnnouncementId(std::string_view id);

// Field checks, shared with the settings reader.
bool ValidBbsId(std::string_view id);
bool ValidLeagueName(std::string_view name);
// A text field of at most `width` bytes, no control bytes, not blank.
bool ValidText(std::string_view text, size_t width, bool may_be_empty = false);
// Control bytes become blanks and the text is cut to `width`.
std::string CleanText(std::string_view text, size_t width);

}  // namespace league
