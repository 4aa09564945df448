// A league packet from another BBS, and the league file it updates.
//
// The first byte chooses: odd, the rest is taken as a packet's signed part
// and signed here, so the field checks behind the signature are reached;
// even, the rest is read as it stands (a forged or damaged file).
// Checks: an accepted packet holds only bounded, control-free fields, and
// writing it again reads back to the same; the league file decoder takes
// the same bytes without harm and its encoding reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "league/hmac.h"
#include "league/league_file.h"
#include "league/packet.h"

namespace {

constexpr std::string_view kSecret = "fuzzing secret";
constexpr std::string_view kLeague = "Test League";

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
  for (const league::Announcement& a : p.Announcements)
    FUZZ_CHECK(Clean(a.Line1, league::kLineWidth) && Clean(a.Line2, league::kLineWidth) &&
               Clean(a.Line3, league::kLineWidth));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > league::kMaxPacketBytes) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes(rest);
  if (data[0] & 1) bytes += "Signature\t" + league::HmacSha256Hex(kSecret, rest) + "\n";

  league::PacketResult r = league::ReadPacket(bytes, kSecret, kLeague);
  FUZZ_CHECK(r.packet.has_value() == r.reason.empty());
  if (r.packet) {
    CheckPacket(*r.packet);
    league::PacketResult again =
        league::ReadPacket(league::EncodePacket(*r.packet, kSecret), kSecret, kLeague);
    FUZZ_CHECK(again.packet.has_value());
    FUZZ_CHECK(league::EncodePacket(*again.packet, kSecret) ==
               league::EncodePacket(*r.packet, kSecret));
  }

  league::LeagueState state = league::DecodeLeague(rest);
  std::string encoded = league::EncodeLeague(state);
  FUZZ_CHECK(encoded.size() % league::kLeagueRecordLength == 0);
  FUZZ_CHECK(league::EncodeLeague(league::DecodeLeague(encoded)) == encoded);
  return 0;
}
