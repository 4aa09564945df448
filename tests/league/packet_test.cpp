// The packet checks: what an altered, foreign, old, replayed, oversized or
// truncated packet looks like to the reader, and that a good one reads back
// as it was written.
#include "league/packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "league/hmac.h"

namespace {

constexpr const char* kSecret = "a league secret of some length";
constexpr const char* kLeague = "Test League";

league::Packet Sample() {
  league::Packet p;
  p.League = kLeague;
  p.BbsId = "alpha";
  p.BbsName = "Alpha BBS";
  p.Sequence = 42;
  p.Time = "2026-12-21T03:04:05Z";
  p.Players = {{"ANN", 1234, true}, {"BOB", 0, false}};
  p.Announcements = {{"ANN Solved Maze #1 on 12-21-2026/03:04:05", "", "", "0123456789abcdef"}};
  return p;
}

// Signs a hand-written body, as a BBS with the secret but a broken or
// hostile exporter would.
std::string Signed(const std::string& body) {
  return body + "Signature\t" + league::HmacSha256Hex(kSecret, body) + "\n";
}

std::string Body(const std::string& players) {
  return std::string("VORREL-LEAGUE\t1\nLeague\t") + kLeague +
         "\nFrom\talpha\tAlpha BBS\nSequence\t7\nTime\t2026-12-21T03:04:05Z\n" + players +
         "Announcements\t0\n";
}

TEST(LeaguePacket, ReadsBackWhatWasWritten) {
  league::PacketResult r =
      league::ReadPacket(league::EncodePacket(Sample(), kSecret), kSecret, kLeague);
  ASSERT_TRUE(r.packet) << r.reason;
  EXPECT_EQ(r.packet->BbsName, "Alpha BBS");
  EXPECT_EQ(r.packet->Sequence, 42u);
  ASSERT_EQ(r.packet->Players.size(), 2u);
  EXPECT_EQ(r.packet->Players[0].Name, "ANN");
  EXPECT_EQ(r.packet->Players[0].Points, 1234u);
  EXPECT_TRUE(r.packet->Players[0].InMaze);
  EXPECT_FALSE(r.packet->Players[1].InMaze);
  ASSERT_EQ(r.packet->Announcements.size(), 1u);
  EXPECT_EQ(r.packet->Announcements[0].Line1, "ANN Solved Maze #1 on 12-21-2026/03:04:05");
}

TEST(LeaguePacket, WritingCleansControlBytesOutOfTexts) {
  league::Packet p = Sample();
  p.Players[0].Name = "A\x1b[2JN";
  league::PacketResult r = league::ReadPacket(league::EncodePacket(p, kSecret), kSecret, kLeague);
  ASSERT_TRUE(r.packet) << r.reason;
  EXPECT_EQ(r.packet->Players[0].Name, "A [2JN");
}

struct BadPacket {
  const char* what;
  std::function<std::string()> bytes;
  const char* reason;  // a part of the reason given
};

void PrintTo(const BadPacket& c, std::ostream* os) {
  *os << c.what;
}

class LeaguePacketRefused : public ::testing::TestWithParam<BadPacket> {};

TEST_P(LeaguePacketRefused, WithItsReason) {
  league::PacketResult r = league::ReadPacket(GetParam().bytes(), kSecret, kLeague);
  EXPECT_FALSE(r.packet);
  EXPECT_NE(r.reason.find(GetParam().reason), std::string::npos) << r.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LeaguePacketRefused,
    ::testing::Values(
        BadPacket{"altered byte",
                  [] {
                    std::string b = league::EncodePacket(Sample(), kSecret);
                    b[b.find("1234")] = '9';
                    return b;
                  },
                  "signature does not match"},
        BadPacket{"another secret",
                  [] { return league::EncodePacket(Sample(), "some other secret"); },
                  "signature does not match"},
        BadPacket{"wrong league",
                  [] {
                    league::Packet p = Sample();
                    p.League = "Other League";
                    return league::EncodePacket(p, kSecret);
                  },
                  "another league"},
        BadPacket{"truncated",
                  [] {
                    std::string b = league::EncodePacket(Sample(), kSecret);
                    return b.substr(0, b.size() - 20);
                  },
                  "truncated"},
        BadPacket{"cut before the signature",
                  [] {
                    std::string b = league::EncodePacket(Sample(), kSecret);
                    return b.substr(0, b.find("Signature"));
                  },
                  "no signature"},
        BadPacket{"oversized", [] { return std::string(league::kMaxPacketBytes + 1, 'x'); },
                  "larger than"},
        BadPacket{"empty", [] { return std::string(); }, "truncated"},
        BadPacket{"control byte in a signed name",
                  [] { return Signed(Body("Players\t1\nP\t5\tY\tA\x1b[2J\n")); },
                  "bad player line 1"},
        BadPacket{
            "name over its width",
            [] { return Signed(Body("Players\t1\nP\t5\tY\t" + std::string(21, 'A') + "\n")); },
            "bad player line 1"},
        BadPacket{"points not a whole number",
                  [] { return Signed(Body("Players\t1\nP\t5.5\tY\tANN\n")); }, "bad player line 1"},
        BadPacket{"points past what a record holds",
                  [] { return Signed(Body("Players\t1\nP\t16777216\tY\tANN\n")); },
                  "bad player line 1"},
        BadPacket{"more players than counted",
                  [] { return Signed(Body("Players\t1\nP\t5\tY\tANN\nP\t6\tY\tBOB\n")); },
                  "bad announcement count"},
        BadPacket{"a count past the limit", [] { return Signed(Body("Players\t99999\n")); },
                  "bad player count"},
        BadPacket{"a BBS id that is a path",
                  [] { return Signed("VORREL-LEAGUE\t1\nLeague\tTest League\nFrom\t../x\tX\n"); },
                  "bad sender line"},
        BadPacket{"a newer format", [] { return Signed("VORREL-LEAGUE\t3\n"); },
                  "not a version 1 or 2"}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += isalnum(c) ? c : '_';
      return name;
    });

// Version 2: each BBS signs with its own key, checked against the members'
// public keys.
struct Signed2 : ::testing::Test {
  league::SigningKey alpha = league::SigningKey::Generate();
  league::SigningKey beta = league::SigningKey::Generate();
  std::unordered_map<std::string, std::string> keys = {{"alpha", alpha.PublicHex()},
                                                       {"beta", beta.PublicHex()}};
  league::PacketResult Read(const std::string& bytes, std::string_view secret = "") {
    return league::ReadPacket(bytes, league::Trust{secret, &keys}, kLeague);
  }
};

TEST_F(Signed2, ReadsBackWhatWasWrittenWithTheAnnouncementIdentities) {
  league::Packet p = Sample();
  p.Players[0].Name = "J\x81RGEN";  // CP437 letters travel as they are
  league::PacketResult r = Read(league::EncodePacket(p, alpha));
  ASSERT_TRUE(r.packet) << r.reason;
  EXPECT_EQ(r.packet->Version, league::kPacketVersion2);
  EXPECT_EQ(r.packet->Players[0].Name, "J\x81RGEN");
  ASSERT_EQ(r.packet->Announcements.size(), 1u);
  EXPECT_EQ(r.packet->Announcements[0].Id, "0123456789abcdef");
  EXPECT_EQ(r.packet->Announcements[0].Line1, "ANN Solved Maze #1 on 12-21-2026/03:04:05");
}

TEST_F(Signed2, RefusesWhatItsSenderDidNotSign) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  league::Packet in_alphas_name = Sample();
  std::string altered = league::EncodePacket(Sample(), alpha);
  altered[altered.find("1234")] = '9';
  league::Packet gamma = Sample();
  gamma.BbsId = "gamma";
  auto body = [](const std::string& announcement) {
    return "VORREL-LEAGUE\t2\nLeague\tTest League\nFrom\talpha\tAlpha BBS\nSequence\t7\n"
           "Time\t2026-12-21T03:04:05Z\nPlayers\t0\nAnnouncements\t1\n" +
           announcement + "\n";
  };
  auto signed_body = [&](const std::string& b) { return b + "Signature\t" + alpha.Sign(b) + "\n"; };
  for (const Case& c : {
           Case{"signed by beta in alpha's name", league::EncodePacket(in_alphas_name, beta),
                "does not match alpha's key"},
           Case{"altered on the way", altered, "does not match alpha's key"},
           Case{"from a BBS not listed", league::EncodePacket(gamma, alpha),
                "gamma, which is not in the members file"},
           Case{"version 1 with no secret set", league::EncodePacket(Sample(), kSecret),
                "LEAGUE_SECRET is not set"},
           Case{"a control byte in a signed line",
                signed_body(body("A\t0123456789abcdef\tANN\x1b[2J won\t\t")),
                "bad announcement line 1"},
           Case{"DEL in a signed line", signed_body(body("A\t0123456789abcdef\tANN\x7f won\t\t")),
                "bad announcement line 1"},
           Case{"an announcement without its identity", signed_body(body("A\tANN won\t\t")),
                "bad announcement line 1"},
       }) {
    league::PacketResult r = Read(c.bytes);
    EXPECT_FALSE(r.packet) << c.what;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
  }
  EXPECT_TRUE(Read(league::EncodePacket(Sample(), kSecret), kSecret).packet)
      << "version 1 is taken while the secret is set";
}

}  // namespace
