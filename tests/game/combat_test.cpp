// Monster reactions and fights on a game of fakes: the one draw behind the
// three end-of-turn tests, the round loop and its prompt, the tally that
// grows over a session, and fights against another player's stored character.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/play.h"
#include "machine/record_file.h"
#include "players/messages.h"
#include "players/player_file.h"
#include "tests/game/game_fixture.h"

namespace game_test {
namespace {

using game::Continue;

constexpr int kRoom = 3;
constexpr int kBehind = 2;
constexpr int kOther = 2;  // the other player's record

// What SendAt puts on the wire: the cursor position, then the text.
std::string At(int row, int column, const std::string& text) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + text;
}

class CombatTest : public GameFixture {
 protected:
  void SetUp() override {
    SetUpView();
    p.Me.CurrentRoom = kRoom;
    g.PreviousRoom = kBehind;
    random.draws = 0;
    Sent();
  }

  void MonsterHere(int kind) {
    g.Maze.Contents[kRoom] = kind;
    g.View.Here = mazefile::RoomContents::Decode(kind);  // as the view finds it
  }

  // A second player whose stored character stands in this room; the own
  // record goes first so that the other one is record 2.
  players::PlayerRecord OtherPlayerHere(float gold) {
    players::WritePlayer(s, p, p.RecordNumber);
    players::PlayerRecord other = Character("BARTHOLOMEW SMITH");
    other.CurrentRoom = kRoom;
    other.Strength = 9;
    other.HitPoints = 5;
    other.Gold = gold;
    players::WriteOtherPlayer(s, p, kOther, other);
    g.View.OtherPlayerHere = kOther;
    return other;
  }

  // Rounds of a fight: for each, the strike draw and the blow draw.
  void Rounds(std::initializer_list<std::pair<double, double>> rounds) {
    for (auto [strike, blow] : rounds) {
      random.Push(strike);
      random.Push(blow);
    }
  }
};

struct Reaction {
  int kind;
  double r;
  bool blocks;  // else the monster attacks
};

void PrintTo(const Reaction& c, std::ostream* os) {
  *os << "monster " << c.kind << ", RND " << c.r << (c.blocks ? ": blocks" : ": attacks");
}

class MonsterReactionTest : public CombatTest, public ::testing::WithParamInterface<Reaction> {};

// Block when r passes hit points x 1.25 / 100 of the table's slot; at or below
// it the monster attacks, fights a round (here it strikes for 1) and the
// player runs back.
TEST_P(MonsterReactionTest, BlocksAboveTheThresholdElseAttacks) {
  const Reaction c = GetParam();
  MonsterHere(c.kind);
  g.TargetRoom = 4;
  random.Push(c.r);
  Rounds({{0.0, 0.0}});
  Keys("r");
  const std::string name = g.MonsterTable[c.kind].Name;

  Continue next = game::MonsterReaction(g);
  std::string sent = Sent();

  EXPECT_EQ(g.TargetRoom, 0);
  if (c.blocks) {
    EXPECT_EQ(next, Continue::kArrival);
    EXPECT_EQ(random.draws, 1);
    EXPECT_NE(sent.find(At(15, 3, " He won't let you pass! ")), std::string::npos);
    EXPECT_NE(sent.find(At(15, 3, std::string(26, ' '))), std::string::npos);
    EXPECT_EQ(sent.find("attacks!"), std::string::npos);
    EXPECT_EQ(p.Me.CurrentRoom, kRoom);
  } else {
    EXPECT_EQ(next, Continue::kTurnEnd);
    EXPECT_EQ(sent.find("pass!"), std::string::npos);
    size_t attacks = sent.find(At(13, 3, name + " attacks!      "));
    size_t opening = sent.find(At(13, 3, name + " is Attacking!"));
    ASSERT_NE(attacks, std::string::npos);
    ASSERT_NE(opening, std::string::npos);
    EXPECT_LT(attacks, opening);
    EXPECT_NE(sent.find(At(15, 3, name + " hit you for 1 ")), std::string::npos);
    EXPECT_EQ(p.Me.HitPoints, 68);
    EXPECT_EQ(p.Me.CurrentRoom, kBehind);
    EXPECT_EQ(g.Maze.Contents[kRoom], c.kind) << "a monster that was not killed stays";
  }
}

INSTANTIATE_TEST_SUITE_P(EachMonster, MonsterReactionTest,
                         ::testing::Values(Reaction{1, 0.2501, true}, Reaction{1, 0.25, false},
                                           Reaction{2, 0.3751, true}, Reaction{2, 0.375, false},
                                           Reaction{3, 0.5626, true}, Reaction{3, 0.5625, false},
                                           Reaction{4, 0.8126, true}, Reaction{4, 0.8125, false},
                                           // The Demon's threshold is 1: it never blocks.
                                           Reaction{5, 0.0, false}, Reaction{5, 0.9999, false}));

TEST_F(CombatTest, BlockAndAnotherPlayersAttackInOneTurnEndInAKillOff) {
  MonsterHere(1);
  players::PlayerRecord before = OtherPlayerHere(300);
  p.Me.Strength = 100;
  g.TargetRoom = 4;
  random.Push(0.4);       // above the Ogre's 0.25, at most 0.5
  Rounds({{0.99, 0.5}});  // 51 of the character's 50
  random.Push(0.0);       // 50 gold found
  Keys(" ");

  EXPECT_EQ(game::MonsterReaction(g), Continue::kMoveOrBump);
  std::string sent = Sent();

  EXPECT_EQ(g.TargetRoom, 0) << "the block still holds";
  size_t block = sent.find(" He won't let you pass! ");
  size_t attack = sent.find(At(13, 3, "BARTHOLOMEW attacks!      "));
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(attack, std::string::npos);
  EXPECT_LT(block, attack);
  EXPECT_NE(sent.find(At(17, 3, "You defeated BARTHOL!")), std::string::npos);
  EXPECT_NE(sent.find(At(18, 3, "You find 50 gps!")), std::string::npos);

  EXPECT_EQ(p.Me.Gold, 50 + 300);
  EXPECT_EQ(p.Me.Kills, 1);
  EXPECT_EQ(p.Me.Points, 50 * 9);
  EXPECT_EQ(g.Maze.Contents[kRoom], 0) << "the kill empties the room, the Ogre with it";
  EXPECT_EQ(g.View.Here.Monster, 0);
  EXPECT_EQ(g.View.OtherPlayerHere, 0);

  players::PlayerRecord victim = players::ReadOtherPlayer(s, p, kOther);
  EXPECT_EQ(victim.MazeInPlay, 0);
  EXPECT_EQ(victim.Gold, 0);
  EXPECT_EQ(victim.Strength, before.Strength);
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(CombatTest, AnotherPlayerAttacksOnlyAtHalfOrBelow) {
  OtherPlayerHere(0);
  random.Push(0.5001);
  EXPECT_EQ(game::MonsterReaction(g), Continue::kArrival);
  EXPECT_EQ(random.draws, 1);
  EXPECT_EQ(Sent().find("attacks!"), std::string::npos);
}

// An Ogre killed in three rounds adds 3 x 280; a Troll killed later in two
// rounds adds the whole session's tally: 840 + 2 x 450.
TEST_F(CombatTest, FightTallyGrowsOverTheSession) {
  p.Me.Strength = 20;
  MonsterHere(1);
  Rounds({{0.9, 0.3}, {0.9, 0.3}, {0.9, 0.3}});  // 7 each: 20 falls in the third
  random.Push(0.0);
  Keys("F5");
  ASSERT_TRUE(game::FightCommand(g));
  EXPECT_EQ(p.Me.Points, 840);
  EXPECT_EQ(g.Maze.Contents[kRoom], 0);

  MonsterHere(2);
  Rounds({{0.9, 0.75}, {0.9, 0.75}});  // 16 each: 30 falls in the second
  random.Push(0.0);
  Keys("f");
  ASSERT_TRUE(game::FightCommand(g));
  EXPECT_EQ(p.Me.Points, 840 + 1740);
  EXPECT_EQ(p.Me.Kills, 2);
  EXPECT_EQ(p.Me.Gold, 100);
  EXPECT_EQ(g.Maze.Contents[kRoom], 0);
}

// Only F, 5 and R (either case) answer the fight prompt; every other key,
// Enter and the R command's other key "0" included, asks again.
TEST_F(CombatTest, FightPromptKeys) {
  p.Me.Strength = 20;
  g.AltLayout = 1;
  MonsterHere(1);
  Rounds({{0.9, 0.0}, {0.9, 0.0}});
  Keys(
      "x\r0f"
      "q"
      "r");
  ASSERT_TRUE(game::FightCommand(g));
  std::string sent = Sent();

  EXPECT_EQ(random.draws, 4) << "two rounds";
  EXPECT_EQ(p.Me.CurrentRoom, kBehind);
  EXPECT_EQ(g.Maze.Contents[kRoom], 1);
  EXPECT_EQ(p.Me.Kills, 0);
  EXPECT_NE(sent.find(At(14, 3, "His Hpts: 19  His Str: 14")), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[6;47H"), std::string::npos) << "no status panel in the other layout";
  for (int row = 13; row <= 18; ++row)
    EXPECT_EQ(ScreenText(row, 3, 27), std::string(27, ' ')) << row;
}

// With no room recorded to run to, R would strand the player in room 0.
TEST_F(CombatTest, RunningNeedsARoomToRunTo) {
  g.PreviousRoom = 0;
  p.Me.Strength = 20;
  MonsterHere(1);
  Rounds({{0.9, 0.0}, {0.9, 0.99}});  // 1, then 20 of the 19 left
  random.Push(0.0);
  Keys("rRf");
  ASSERT_TRUE(game::FightCommand(g));
  EXPECT_EQ(random.draws, 5);
  EXPECT_EQ(p.Me.CurrentRoom, kRoom);
  EXPECT_EQ(p.Me.Kills, 1);
}

TEST_F(CombatTest, DeathInAFightLosesTheGame) {
  p.Me.HitPoints = 3;
  MonsterHere(2);
  Rounds({{0.0, 0.99}});  // the Troll strikes for 15
  Keys(" ");
  EXPECT_THROW(game::FightCommand(g), door::SessionOver);
  std::string sent = Sent();
  EXPECT_NE(sent.find(At(15, 3, "The Troll hit you for 15 ")), std::string::npos);
  EXPECT_NE(sent.find(At(17, 3, "The Troll killed you!")), std::string::npos);
  EXPECT_NE(sent.find("YOU LOSE"), std::string::npos);
  EXPECT_EQ(p.Me.MazeInPlay, 0);
  EXPECT_EQ(stores, 1);
}

// The F command on another player's character: the own record is stored
// first, the opponent is named by the first 7 letters of the first word,
// fights with the stored strength and always starts at 50 hit points.
TEST_F(CombatTest, FightCommandOnAnotherPlayersCharacter) {
  EXPECT_FALSE(game::FightCommand(g)) << "nobody here";
  p.Me.Gold = 123;
  OtherPlayerHere(40);
  p.Me.Gold = 77;  // the fight stores this
  Rounds({{0.0, 0.0}});
  Keys("r");
  ASSERT_TRUE(game::FightCommand(g));
  std::string sent = Sent();

  EXPECT_NE(sent.find(At(14, 3, "His Hpts: 50  His Str: 9")), std::string::npos);
  EXPECT_NE(sent.find(At(15, 3, "BARTHOL hit you for 1 ")), std::string::npos);
  EXPECT_EQ(g.MonsterTable[6].Name, "BARTHOL");
  EXPECT_EQ(p.Me.CurrentRoom, kBehind);
  EXPECT_EQ(players::ReadOtherPlayer(s, p, p.RecordNumber).Gold, 77);
  players::PlayerRecord other = players::ReadOtherPlayer(s, p, kOther);
  EXPECT_EQ(other.MazeInPlay, 1) << "running away leaves the other character alone";
  EXPECT_EQ(other.Gold, 40);
  EXPECT_TRUE(Messages().empty());
}

// Another node takes the character of record kOther out of this room, as a
// kill-off there or its own player's store in another room leaves it.
void TakenAwayElsewhere(const std::filesystem::path& dir, players::PlayerRecord them) {
  machine::RecordFile users((dir / players::kPlayerFileName).string(),
                            players::kPlayerRecordLength);
  users.Write(kOther, players::EncodePlayer(them));
}

// A character that another node has taken out of the room since the view
// found it is not fought: the caller is told, the fight closes, and nothing
// is paid, struck or announced.
TEST_F(CombatTest, ACharacterTakenAwayOnAnotherNodeIsNotFought) {
  struct Case {
    const char* what;
    bool attacked;  // the character's own attack, else the F command
    int maze, room;
  };
  const Case cases[] = {
      {"killed off, then F", false, 0, kRoom},
      {"stored in another room, then F", false, 1, kBehind},
      {"killed off, then its attack", true, 0, kRoom},
  };
  for (const Case& c : cases) {
    p.Me.Gold = 0;
    players::PlayerRecord them = OtherPlayerHere(300);
    them.MazeInPlay = c.maze;
    them.CurrentRoom = c.room;
    if (c.maze == 0) them.Gold = 0;
    TakenAwayElsewhere(dir, them);
    random.draws = 0;
    g.TargetRoom = 4;
    Sent();

    if (c.attacked) {
      random.Push(0.1);
      EXPECT_EQ(game::MonsterReaction(g), Continue::kMoveOrBump) << c.what;
      EXPECT_EQ(g.TargetRoom, 4) << c.what << ": the move goes on";
    } else {
      EXPECT_TRUE(game::FightCommand(g)) << c.what;
    }
    std::string sent = Sent();

    EXPECT_NE(sent.find(At(17, 3, "BARTHOL is no longer here!")), std::string::npos) << c.what;
    EXPECT_NE(sent.find(At(18, 3, std::string(27, ' '))), std::string::npos)
        << c.what << ": the fight's closing";
    EXPECT_EQ(sent.find("attacks!"), std::string::npos) << c.what;
    EXPECT_EQ(sent.find("His Hpts"), std::string::npos) << c.what;
    EXPECT_EQ(random.draws, c.attacked ? 1 : 0) << c.what;
    EXPECT_EQ(p.Me.Gold, 0) << c.what;
    EXPECT_EQ(p.Me.Kills, 0) << c.what;
    EXPECT_EQ(g.View.OtherPlayerHere, 0) << c.what;
    EXPECT_EQ(players::ReadOtherPlayer(s, p, kOther).Gold, them.Gold) << c.what;
    EXPECT_TRUE(Messages().empty()) << c.what;
  }
}

// Taken away between two rounds, while the caller was at the fight prompt:
// the round that would have killed it, or that its blow would have killed
// the caller in, is not fought.
TEST_F(CombatTest, ACharacterTakenAwayDuringTheFightStrikesAndTakesNoMoreBlows) {
  struct Case {
    const char* what;
    int hit_points;  // the caller's
    double strike;   // the second round's draw: below 0.5 the character strikes
  };
  const Case cases[] = {
      {"the caller's killing blow", 60, 0.99},
      {"the character's killing blow", 1, 0.0},
  };
  for (const Case& c : cases) {
    random.values.clear();
    p.Me.Gold = 0;
    p.Me.Strength = 100;
    p.Me.HitPoints = c.hit_points;
    p.Me.MazeInPlay = 1;
    players::PlayerRecord them = OtherPlayerHere(300);
    random.draws = 0;
    Rounds({{0.99, 0.0}, {c.strike, 0.99}});  // 1 of 50 first, then 100 or the 9 blow
    Keys("F");
    line->on_read = [&](size_t) {
      them.MazeInPlay = 0;
      them.Gold = 0;
      TakenAwayElsewhere(dir, them);
    };
    Sent();

    EXPECT_TRUE(game::FightCommand(g)) << c.what;
    line->on_read = nullptr;
    std::string sent = Sent();

    EXPECT_NE(sent.find(At(15, 3, "You hit BARTHOL for 1  ")), std::string::npos) << c.what;
    EXPECT_NE(sent.find(At(17, 3, "BARTHOL is no longer here!")), std::string::npos) << c.what;
    EXPECT_EQ(sent.find("You defeated"), std::string::npos) << c.what;
    EXPECT_EQ(sent.find("killed you"), std::string::npos) << c.what;
    EXPECT_EQ(random.draws, 2) << c.what << ": no blow in the second round";
    EXPECT_EQ(p.Me.HitPoints, c.hit_points) << c.what;
    EXPECT_EQ(p.Me.MazeInPlay, 1) << c.what;
    EXPECT_EQ(p.Me.Kills, 0) << c.what;
    EXPECT_EQ(p.Me.Gold, 0) << c.what;
    EXPECT_EQ(stores, 0) << c.what << ": no death";
    EXPECT_TRUE(Messages().empty()) << c.what;
  }
}

}  // namespace
}  // namespace game_test
