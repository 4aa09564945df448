// The endings on a game of fakes: the win and its announcement, the losing
// screen, the kill-off's two records and two messages, and the display files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "players/messages.h"
#include "tests/game/game_fixture.h"

namespace game_test {
namespace {

class EndingsTest : public GameFixture {
 protected:
  void SetUp() override {
    clock.Set(1991, 6, 14, 21, 5, 40);
    SetUpView();
    Sent();
  }
};

TEST_F(EndingsTest, WinAnnouncesAndEndsTheSession) {
  p.Me.PlayerName = machine::PadRight("PLAYER ONE", 20);
  p.Me.Points = 321;
  g.MazeNumber = 3;
  Keys(" ");
  EXPECT_THROW(game::WinGame(g), door::SessionOver);
  std::string sent = Sent();

  size_t won = sent.find("\x1b[16;3HCongradulations - You WON!");
  ASSERT_NE(won, std::string::npos);
  EXPECT_LT(sent.find("ANY KEY"), sent.find("YOU WIN"));
  EXPECT_LT(won, sent.find("ANY KEY"));
  EXPECT_EQ(p.Me.MazeInPlay, 0);
  EXPECT_EQ(p.Me.Points, 321);
  EXPECT_EQ(stores, 1);

  auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(machine::TrimRight(messages[0].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(messages[0].MessageFrom), "Game Control");
  EXPECT_EQ(machine::TrimRight(messages[0].MessageLine1),
            "PLAYER ONE Solved Maze #3 on 06-14-1991/21:05:40");
  EXPECT_EQ(machine::TrimRight(messages[0].MessageLine2), "");
}

TEST_F(EndingsTest, LoseShowsTheLosingScreenAfterThePause) {
  Keys(" ");
  EXPECT_THROW(game::LoseGame(g), door::SessionOver);
  std::string sent = Sent();
  size_t pause = sent.find("\x1b[20;3H");
  ASSERT_NE(pause, std::string::npos);
  EXPECT_LT(pause, sent.find("ANY KEY"));
  EXPECT_LT(sent.find("ANY KEY"), sent.find("YOU LOSE"));
  EXPECT_EQ(p.Me.MazeInPlay, 0);
  EXPECT_EQ(stores, 1);
  EXPECT_TRUE(Messages().empty()) << "a death is not announced";
}

TEST_F(EndingsTest, KillOffChangesTheVictimAndTellsBoth) {
  p.Me.PlayerName = machine::PadRight("PLAYER ONE", 20);
  p.Me.Gold = 10;
  players::WritePlayer(s, p, 1);
  players::PlayerRecord victim = Character("BOB THE BOLD");
  victim.Gold = 250;
  victim.PlaysToday = 2;
  victim.LastPlayDate = "01-01-1990";
  players::WriteOtherPlayer(s, p, 2, victim);
  p.Roster.clear();

  game::KillOff(g, 2);

  players::PlayerRecord after = players::ReadOtherPlayer(s, p, 2);
  EXPECT_EQ(after.MazeInPlay, 0);
  EXPECT_EQ(after.Gold, 0);
  EXPECT_EQ(after.Strength, victim.Strength);
  EXPECT_EQ(after.PlaysToday, 2);
  EXPECT_EQ(after.LastPlayDate, "06-14-1991");
  EXPECT_EQ(p.Me.Gold, 260);
  ASSERT_EQ(p.PlayerCount(), 2) << "the roster is read again";
  EXPECT_EQ(p.Roster[1].MazeInPlay, 0);

  auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(machine::TrimRight(messages[0].MessageTo), "BOB THE BOLD");
  EXPECT_EQ(machine::TrimRight(messages[0].MessageLine1), "PLAYER ONE killed you off 06-14-1991");
  EXPECT_EQ(machine::TrimRight(messages[1].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(messages[1].MessageLine1),
            "PLAYER ONE killed off BOB THE BOLD on 06-14-1991");
  for (const auto& m : messages) EXPECT_EQ(machine::TrimRight(m.MessageFrom), "Game Control");
}

TEST_F(EndingsTest, DisplayFileLinesGoOutWhole) {
  s.caller.SendLineFeed = true;
  WriteFile("SHOW.VRL", "\x1b[1;31mone\r\ntwo\r\nthree");
  game::ShowDisplayFile(g, "SHOW.VRL");
  EXPECT_EQ(Sent(), "\x1b[1;31mone\r\ntwo\r\nthree\r\n");
  try {
    game::ShowDisplayFile(g, "GONE.VRL");
    FAIL() << "a missing display file is a file error";
  } catch (const machine::FileError& e) {
    EXPECT_EQ(e.number, machine::err::kFileNotFound);
  }
}

}  // namespace
}  // namespace game_test
