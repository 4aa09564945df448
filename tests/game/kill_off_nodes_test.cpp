// A kill-off when another node has moved the victim on since the fight
// began: a character that has left the maze or the room is not killed a
// second time, and its gold is not taken twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/play.h"
#include "machine/record_file.h"
#include "players/messages.h"
#include "tests/game/game_fixture.h"

namespace game_test {
namespace {

class KillOffNodes : public GameFixture {
 protected:
  void SetUp() override { SetUpView(); }
};

TEST_F(KillOffNodes, OnlyACharacterStillInThisRoomIsKilledOff) {
  struct Case {
    const char* what;
    int maze_now;  // the victim's MazeInPlay when the kill-off reads it
    int room_now;
    float gold_now;
    bool stands;
  };
  const Case cases[] = {
      {"still here", 1, kStart, 250, true},
      {"killed off by a third player", 0, kStart, 0, false},
      {"won meanwhile, gold kept", 0, kStart, 250, false},
      {"a new character in another maze", 2, kStart, 40, false},
      {"stored in another room by its own node", 1, 3, 250, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / players::kPlayerFileName);
    std::filesystem::remove(dir / players::kMessageFileName);
    p.Roster.clear();
    p.Me.Gold = 10;
    players::WritePlayer(s, p, 1);
    players::PlayerRecord victim = Character("BOB THE BOLD");
    victim.MazeInPlay = c.maze_now;
    victim.CurrentRoom = c.room_now;
    victim.Gold = c.gold_now;
    players::WriteOtherPlayer(s, p, 2, victim);

    EXPECT_EQ(game::KillOff(g, 2), c.stands) << c.what;

    players::PlayerRecord after = players::ReadOtherPlayer(s, p, 2);
    EXPECT_EQ(after.MazeInPlay, c.stands ? 0 : c.maze_now) << c.what;
    EXPECT_EQ(after.Gold, c.stands ? 0 : c.gold_now) << c.what;
    EXPECT_EQ(p.Me.Gold, c.stands ? 10 + c.gold_now : 10) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir / players::kMessageFileName), c.stands)
        << c.what << ": announced only when it stands";
  }
}

}  // namespace
}  // namespace game_test
