// A league packet from another BBS, and the league file it updates.
//
// The first byte chooses: odd, the rest is taken as a packet's signed part
// and signed here with the shared secret (version 1); else with bit 1 set,
// signed with the member's key (version 2), so the field checks behind
// either signature are reached; else the rest is read as it stands (a
// forged or damaged file).
// Checks: an accepted packet holds only bounded, control-free fields, and
// writing it again reads back to the same; the league file decoder takes
// the same bytes without harm and its encoding reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fuzz/fuzz_check.h"
#include "league/hmac.h"
#include "league/league_file.h"
#include "league/packet.h"
#include "league/signing.h"

namespace {

constexpr std::string_view kSecret = "fuzzing secret";
constexpr std::string_view kLeague = "Test League";

// One key for every run, so a version 2 seed reads the same each time:
// every sender id is taken as the member that holds it.
const league::SigningKey& Key() {
  static const league::SigningKey key = league::SigningKey::Generate();
  return key;
}

struct AnyMember {
  std::unordered_map<std::string, std::string> keys;
  league::Trust For(std::string_view bytes) {
    // The id a version 2 packet names, found as the reader finds it.
    keys.clear();
    size_t from = bytes.find("\nFrom\t");
    if (from != std::string_view::npos) {
      std::string_view rest = bytes.substr(from + 6);
      keys[std::string(rest.substr(0, rest.find_first_of("\t\n")))] = Key().PublicHex();
    }
    return league::Trust{kSecret, &keys};
  }
};
bool Clean(std::string_view text, size_t width) {
  if (text.size() > width) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

void CheckPacket(const league::Packet& p) {
  FUZZ_CHECK(p.League == kLeague);
  FUZZ_CHECK(league::ValidBbsId(p.BbsId));
  FUZZ_CHECK(Clean(p.BbsName, league::kBbsNameWidth));
  FUZZ_CHECK(p.Sequence > 0 && p.Sequence <= league::kMaxSequence);
  FUZZ_CHECK(p.Players.size() <= league::kMaxPlayers);
  FUZZ_CHECK(p.Announcements.size() <= league::kMaxAnnouncements);
  for (const league::LeaguePlayer& pl : p.Players) {
    FUZZ_CHECK(Clean(pl.Name, league::kPlayerNameWidth) && !pl.Name.empty());
    FUZZ_CHECK(pl.Points <= league::kMaxPoints);
  }
  for (const league::Announcement& a : p.Announcements) {
    FUZZ_CHECK(Clean(a.Line1, league::kLineWidth) && Clean(a.Line2, league::kLineWidth) &&
               Clean(a.Line3, league::kLineWidth));
    FUZZ_CHECK(p.Version == league::kPacketVersion1 ? a.Id.empty()
                                                    : league::ValidAnnouncementId(a.Id));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > league::kMaxPacketBytes) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes(rest);
  if (data[0] & 1)
    bytes += "Signature\t" + league::HmacSha256Hex(kSecret, rest) + "\n";
  else if (data[0] & 2)
    bytes += "Signature\t" + Key().Sign(rest) + "\n";

  AnyMember members;
  league::PacketResult r = league::ReadPacket(bytes, members.For(bytes), kLeague);
  FUZZ_CHECK(r.packet.has_value() == r.reason.empty());
  if (r.packet) {
    CheckPacket(*r.packet);
    auto encode = [](const league::Packet& p) {
      return p.Version == league::kPacketVersion1 ? league::EncodePacket(p, kSecret)
                                                  : league::EncodePacket(p, Key());
    };
    const std::string written = encode(*r.packet);
    league::PacketResult again = league::ReadPacket(written, members.For(written), kLeague);
    FUZZ_CHECK(again.packet.has_value());
    FUZZ_CHECK(encode(*again.packet) == written);
  }

  league::LeagueState state = league::DecodeLeague(rest);
  std::string encoded = league::EncodeLeague(state);
  FUZZ_CHECK(encoded.size() % league::kLeagueRecordLength == 0);
  FUZZ_CHECK(league::EncodeLeague(league::DecodeLeague(encoded)) == encoded);
  return 0;
}
