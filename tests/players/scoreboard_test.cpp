// The scoreboard: file order, characters out of a maze counting 0, the
// leader rule, and the page pause of a long list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail_world.h"
#include "players/messages.h"

namespace {

using mail_test::Count;
using mail_test::Find;
using mail_test::MailWorld;
using mail_test::Player;

struct LeaderCase {
  const char* what;
  std::vector<Player> players;
  std::string verdict;
};

void PrintTo(const LeaderCase& c, std::ostream* os) {
  *os << c.what << ": " << c.verdict;
}

class Leader : public ::testing::TestWithParam<LeaderCase> {};

TEST_P(Leader, IsNamedByTheRule) {
  MailWorld w;
  w.Players(GetParam().players);
  w.Type(" ");
  players::ShowScoreboard(w.s, w.p);
  EXPECT_NE(Find(w.Sent(), "\r\n" + GetParam().verdict + "\r\n\r\nPress ANY KEY"),
            std::string::npos)
      << w.Sent();
}

INSTANTIATE_TEST_SUITE_P(
    Scoreboard, Leader,
    ::testing::Values(
        LeaderCase{"empty file", {}, "Nobody wants to play... <POUT!>"},
        LeaderCase{
            "nobody scored", {{"ANN", 1, 0}, {"BOB", 2, 0}}, "Nobody wants to play... <POUT!>"},
        LeaderCase{"out of the maze counts 0",
                   {{"ANN", 0, 900}, {"BOB", 1, 12}},
                   "Man to Beat is BOB who has 12 pts."},
        LeaderCase{"only dead characters", {{"ANN", 0, 900}}, "Nobody wants to play... <POUT!>"},
        LeaderCase{"a tie goes to the lower record",
                   {{"ANN", 1, 5}, {"CARL SMITH", 3, 40}, {"BOB", 2, 40}},
                   "Man to Beat is CARL SMITH who has 40 pts."}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += isalnum(c) ? c : '_';
      return name;
    });

TEST(Scoreboard, ListsEveryPlayerInFileOrder) {
  MailWorld w;
  w.Players({{"ZED", 1, 7}, {"ANN", 0, 900}, {"BOB", 2, 1234567}});
  w.Type(" ");
  players::ShowScoreboard(w.s, w.p);
  std::string expected = std::string("User List\r\n") + std::string(75, '=') + "\r\n\r\n" +
                         "ZED                     7\r\n" + "ANN                     0\r\n" +
                         "BOB                     1234567\r\n" + "\r\n" +
                         "Man to Beat is BOB who has 1234567 pts.\r\n\r\n";
  EXPECT_NE(Find(w.Sent(), expected), std::string::npos) << w.Sent();
  EXPECT_EQ(w.p.PlayerCount(), 3);
}

// The heading, the rule and the empty line count, so the 21st player is the
// 24th line since the screen was cleared: the pause comes right after it.
TEST(Scoreboard, LongListPausesAfterTheTwentyFourthLine) {
  MailWorld w;
  std::vector<Player> many;
  for (int i = 1; i <= 30; ++i) many.push_back({"PLAYER " + std::to_string(i), 1, float(i)});
  w.Players(many);
  w.Type("  ");
  players::ShowScoreboard(w.s, w.p);

  std::string sent = w.Sent();
  size_t p21 = Find(sent, "PLAYER 21 ");
  size_t pause = Find(sent, "Press ANY KEY to continue: ");
  size_t p22 = Find(sent, "PLAYER 22 ");
  ASSERT_NE(p22, std::string::npos);
  EXPECT_LT(p21, pause);
  EXPECT_LT(pause, p22);
  EXPECT_EQ(Find(sent, "\r\n", p21), Find(sent, "Press", p21) - 2);
  EXPECT_EQ(Count(sent, "Press ANY KEY to continue: "), 2);  // and the closing one
  EXPECT_NE(Find(sent, "Man to Beat is PLAYER 30 who has 30 pts."), std::string::npos);
}

}  // namespace
