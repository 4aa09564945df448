// Chests, the mimic, the pitfalls and the weapon shop on a game of fakes.
#include <gtest/gtest.h>

#include <string>

#include "game/play.h"
#include "tests/game/game_fixture.h"

namespace game_test {
namespace {

// SetUp puts the player here for every test. The number differs from the 2 in PreviousRoom and
// from the rooms the teleporter tests land in, so a room left unchanged or mixed up shows at once.
constexpr int kRoom = 3;

// Cursor move and text as one string, so a match proves that the text went out straight after the
// move: At(13, 3, "You") is ESC [13;3H followed by You. With an empty text the match proves the
// move alone.
std::string At(int row, int column, const std::string& text) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + text;
}

class TreasureTest : public GameFixture {
 protected:
  void SetUp() override {
    SetUpView();
    p.Me.CurrentRoom = kRoom;
    g.PreviousRoom = 2;
    // Setting up can draw random numbers of its own, for instance for a facing of 0. From here the
    // count is the event's alone, which the teleporter test needs when it expects exactly 3.
    random.draws = 0;
    // Called to empty the output, not for its result: the silent events are checked against an
    // empty string.
    Sent();
  }

  void ChestHere(int treasure) {
    g.Maze.Contents[kRoom] = -treasure;
    g.View.Here = mazefile::RoomContents::Decode(-treasure);  // as the view finds it
  }

  // Whether the pitfall just met is still pending: a second check acts
  // again (sends something, draws a room, or waits for a key in vain).
  bool StrikesAgain() {
    Sent();
    const int draws = random.draws;
    try {
      game::PitfallCheck(g);
    } catch (const door::SessionOver&) {
      return true;
    }
    return !Sent().empty() || random.draws != draws;
  }

  // The event close: the cursor to 20,3, then the any-key prompt.
  static bool Closed(const std::string& sent) {
    // Both parts may stand anywhere in the output; their order is not checked.
    return sent.find(At(20, 3, "")) != std::string::npos &&
           sent.find("ANY KEY") != std::string::npos;
  }
};

// One chest opened at given classes, and what must come of it. The gains count from the fixture's
// 12 strength and 69 hit points. An empty weapon or armour name means that the player keeps the
// old one.
struct Find {
  int treasure;
  int weapon_class, armour_class;
  std::string message;
  int strength_gain, hit_point_gain;
  std::string weapon, armour;
  int weapon_class_after, armour_class_after;
};

// GoogleTest finds this function through the namespace of Find and uses it to describe a failing
// row; without it the struct would be printed as raw bytes.
void PrintTo(const Find& c, std::ostream* os) {
  *os << "treasure " << c.treasure << " at weapon class " << c.weapon_class << ", armour class "
      << c.armour_class << ": \"" << c.message << "\"";
}

class TreasureFindTest : public TreasureTest, public ::testing::WithParamInterface<Find> {};

// A find happens only when it raises the class; the cap becomes the raised
// value. The player starts weakened, 12 strength of a cap of 15.
TEST_P(TreasureFindTest, ClassRules) {
  const Find c = GetParam();
  p.WeaponClass = c.weapon_class;
  p.ArmourClass = c.armour_class;
  p.MaxStrength = 15;
  p.MaxHitPoints = 80;
  // Class 2 is the bought sword, so the name has to fit it. Rows at class 3 or 4 still hold a
  // dagger, which makes a name given by mistake visible.
  p.Me.WeaponName = c.weapon_class == 2 ? "Sword " : "Dagger";
  const std::string weapon_before = p.Me.WeaponName, armour_before = p.Me.ArmourName;
  ChestHere(c.treasure);
  Keys(" ");

  ASSERT_TRUE(game::TakeChest(g));
  std::string sent = Sent();

  EXPECT_EQ(g.Maze.Contents[kRoom], 0) << "the chest is gone whatever it held";
  EXPECT_NE(sent.find(At(13, 3, c.message)), std::string::npos) << sent;
  EXPECT_TRUE(Closed(sent));
  EXPECT_EQ(p.Me.Strength, 12 + c.strength_gain);
  EXPECT_EQ(p.Me.HitPoints, 69 + c.hit_point_gain);
  // The cap is replaced, not added to: the magic axe takes strength from 12 to 17 and its cap from
  // 15 to 17, not 20. Chain mail lifts 69 hit points to 74 and so brings their cap down from 80 to
  // 74.
  EXPECT_EQ(p.MaxStrength, c.strength_gain ? 12 + c.strength_gain : 15);
  EXPECT_EQ(p.MaxHitPoints, c.hit_point_gain ? 69 + c.hit_point_gain : 80);
  EXPECT_EQ(p.Me.WeaponName, c.weapon.empty() ? weapon_before : c.weapon);
  EXPECT_EQ(p.Me.ArmourName, c.armour.empty() ? armour_before : c.armour);
  EXPECT_EQ(p.WeaponClass, c.weapon_class_after);
  EXPECT_EQ(p.ArmourClass, c.armour_class_after);
}

// The trailing blanks belong to the text and are matched too.
const char* const kNothing = "Nothing of Interest...   ";

// Treasures 2 and 3 give weapon classes 3 and 4, treasures 4 and 5 give armour classes 3 and 4. An
// equal class is not a raise: plate mail lifts armour class 3 to 4, but at 4 it is nothing of
// interest.
INSTANTIATE_TEST_SUITE_P(
    EachTreasure, TreasureFindTest,
    ::testing::Values(Find{2, 0, 0, "You found a Magic Axe!   ", 5, 0, "Axe   ", "", 3, 0},
                      // After a bought sword the magic axe is still a step up; its hit points stay.
                      Find{2, 2, 0, "You found a Magic Axe!   ", 5, 0, "Axe   ", "", 3, 0},
                      Find{2, 3, 0, kNothing, 0, 0, "", "", 3, 0},
                      Find{3, 3, 0, "You found a Magic Sword! ", 8, 0, "Sword ", "", 4, 0},
                      Find{3, 4, 0, kNothing, 0, 0, "", "", 4, 0},
                      Find{4, 0, 0, "You found some Chain Mail! ", 0, 5, "", "Chain ", 0, 3},
                      Find{4, 0, 4, kNothing, 0, 0, "", "", 0, 4},
                      Find{5, 0, 3, "You found some Plate Mail! ", 0, 8, "", "Plate ", 0, 4},
                      Find{5, 0, 4, kNothing, 0, 0, "", "", 0, 4}));

// Points gain the whole gold held, not only the find.
TEST_F(TreasureTest, GoldChestAddsAllGoldToPoints) {
  // 990 held and 10 found make 1000, so 5 points become 1005; adding the find alone would give 15.
  p.Me.Gold = 990;
  p.Me.Points = 5;
  ChestHere(1);
  random.Push(0.018);  // INT(0.018 x 500) + 1 = 10
  Keys(" ");
  ASSERT_TRUE(game::TakeChest(g));
  EXPECT_NE(Sent().find(At(13, 3, "You found $10!           ")), std::string::npos);
  EXPECT_EQ(p.Me.Gold, 1000);
  EXPECT_EQ(p.Me.Points, 1005);
}

// No key is queued and no output is allowed, so TakeChest has to turn back before it reaches a
// prompt.
TEST_F(TreasureTest, NoChestNoTake) {
  EXPECT_FALSE(game::TakeChest(g));
  EXPECT_EQ(Sent(), "");
}

// A mimic walked past still springs from the next chest; its three lines,
// one pause, then the losing screen.
TEST_F(TreasureTest, MimicEatsThePlayer) {
  // The chest holds treasure 3, the Magic Sword of the find test, so the remembered pitfall kind
  // must win over the contents.
  g.View.PitfallKind = mazefile::Pitfall::kMimic;
  ChestHere(3);
  Keys(" ");
  EXPECT_THROW(game::TakeChest(g), door::SessionOver);
  std::string sent = Sent();
  size_t first = sent.find(At(13, 3, "The chest comes alive..."));
  size_t second = sent.find(At(14, 3, "...and eats you whole!"));
  size_t third = sent.find(At(15, 3, "You are DEAD!"));
  size_t pause = sent.find("ANY KEY");
  size_t loser = sent.find("YOU LOSE");
  // Only the first position needs a check of its own. A missing text gives npos, the largest
  // value, which fails as the left side of the next comparison: without the second line, npos <
  // third is false.
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, pause);
  EXPECT_LT(pause, loser);
  // With no later prompt the search gives npos and this passes. It fails if the losing screen is
  // absent, since nothing is greater than npos.
  EXPECT_GT(sent.find("ANY KEY", pause + 1), loser) << "one pause before the losing screen";
  EXPECT_EQ(p.Me.HitPoints, 0);
  EXPECT_EQ(p.Me.Strength, 0);
  EXPECT_EQ(p.Me.MazeInPlay, 0);
  EXPECT_EQ(p.Me.WeaponName, "Dagger") << "no treasure given";
  EXPECT_EQ(g.Maze.Contents[kRoom], 0);
  EXPECT_EQ(stores, 1);
}

// The teleporter draws until it finds a room with a link (or the goal); the
// draws here land on two unlinked rooms first.
TEST_F(TreasureTest, TeleporterMovesToALinkedRoom) {
  g.View.PitfallKind = mazefile::Pitfall::kTeleporter;
  random.Push(100.0 / 429);  // room 101: no link
  random.Push(200.0 / 429);  // room 201: no link
  random.Push(41.5 / 429);   // room 42
  Keys(" ");
  game::PitfallCheck(g);
  std::string sent = Sent();
  EXPECT_EQ(random.draws, 3);
  EXPECT_EQ(p.Me.CurrentRoom, 42);
  EXPECT_EQ(g.PreviousRoom, 2);
  EXPECT_NE(sent.find(At(13, 3, "You feel disoriented...")), std::string::npos);
  EXPECT_NE(sent.find(At(15, 3, "another room!")), std::string::npos);
  EXPECT_TRUE(Closed(sent));
  EXPECT_FALSE(StrikesAgain());
}

TEST_F(TreasureTest, TeleporterEndsInAMazeWithoutLinks) {
  g.Maze = mazefile::RoomTable{};
  g.View.PitfallKind = mazefile::Pitfall::kTeleporter;
  random.fallback = 0.5;
  game::PitfallCheck(g);
  EXPECT_EQ(p.Me.CurrentRoom, kRoom);
  EXPECT_FALSE(StrikesAgain());
}

// The draws never give 77, so ending there shows that the goal can be chosen without being drawn.
TEST_F(TreasureTest, TeleporterMayChooseTheGoal) {
  g.Maze = mazefile::RoomTable{};
  g.Maze.EndRoom = 77;
  g.View.PitfallKind = mazefile::Pitfall::kTeleporter;
  random.fallback = 0.5;  // room 215, unlinked, every time
  Keys(" ");
  game::PitfallCheck(g);
  EXPECT_EQ(p.Me.CurrentRoom, 77);
}

TEST_F(TreasureTest, Plague) {
  g.View.PitfallKind = mazefile::Pitfall::kPlague;
  Keys(" ");
  game::PitfallCheck(g);
  EXPECT_EQ(p.Me.HealthRate, 1);
  std::string sent = Sent();
  EXPECT_NE(sent.find(At(13, 3, "You've caught a plague!")), std::string::npos);
  EXPECT_TRUE(Closed(sent));
  EXPECT_FALSE(StrikesAgain());
}

// The pit ends the character; the trap only strands the player in room 0.
TEST_F(TreasureTest, PitAndTrapDropThePlayerIntoTheClosedRoom) {
  struct Case {
    int pitfall;
    std::string first, second;
    int maze_after;
  };
  for (const Case& c : {Case{4, "You have fallen through", "the floor with NO escape!", 0},
                        Case{6, "You climb down the hole", "and the hole is covered!", 1}}) {
    SCOPED_TRACE(c.pitfall);
    p.Me.CurrentRoom = kRoom;
    p.Me.MazeInPlay = 1;
    g.PreviousRoom = 2;
    g.View.PitfallKind = static_cast<mazefile::Pitfall>(c.pitfall);
    Keys(" ");
    game::PitfallCheck(g);
    std::string sent = Sent();
    EXPECT_NE(sent.find(At(13, 3, c.first)), std::string::npos);
    EXPECT_NE(sent.find(At(14, 3, c.second)), std::string::npos);
    EXPECT_NE(sent.find("VIEW01"), std::string::npos) << "the closed room's picture";
    EXPECT_TRUE(Closed(sent));
    EXPECT_EQ(p.Me.CurrentRoom, 0);
    EXPECT_EQ(g.PreviousRoom, 0);
    EXPECT_EQ(p.Me.MazeInPlay, c.maze_after);
    EXPECT_FALSE(StrikesAgain());
  }
}

TEST_F(TreasureTest, HoleToNowhereArmsSilently) {
  g.View.PitfallKind = mazefile::Pitfall::kHoleToNowhere;
  game::PitfallCheck(g);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(p.Me.CurrentRoom, kRoom);
  // Armed: the next check springs it.
  Keys(" ");
  game::PitfallCheck(g);
  EXPECT_NE(Sent().find("You climb down the hole"), std::string::npos);
}

TEST_F(TreasureTest, TrapDoorText) {
  g.View.PitfallKind = mazefile::Pitfall::kArmedHole;
  Keys(" ");
  game::TrapDoor(g);
  EXPECT_NE(Sent().find(At(15, 3, "You are TRAPPED!!       ")), std::string::npos);
}

struct Purchase {
  float gold;
  int weapon_class;
  std::string keys;
  float gold_after;
  int weapon_class_after;
  int strength_gain, hit_point_gain;
  std::string bought;  // the line at 17,3, or "" for none
};

// PrintToString shows control characters in the keys as escapes, so the row with a bare Enter
// stays readable.
void PrintTo(const Purchase& c, std::ostream* os) {
  *os << c.gold << " gold at weapon class " << c.weapon_class << ", keys "
      << ::testing::PrintToString(c.keys) << ": "
      << (c.bought.empty() ? "nothing bought" : c.bought);
}

class ShopTest : public TreasureTest, public ::testing::WithParamInterface<Purchase> {};

TEST_P(ShopTest, Purchases) {
  const Purchase c = GetParam();
  p.Me.Gold = c.gold;
  p.WeaponClass = c.weapon_class;
  // The added blank answers the closing prompt; for the 499 gold row it is the only key.
  Keys(c.keys + " ");
  game::WeaponShop(g);
  std::string sent = Sent();

  EXPECT_EQ(p.Me.Gold, c.gold_after);
  EXPECT_EQ(p.WeaponClass, c.weapon_class_after);
  EXPECT_EQ(p.Me.Strength, 12 + c.strength_gain);
  EXPECT_EQ(p.Me.HitPoints, 69 + c.hit_point_gain);
  if (c.strength_gain) {
    EXPECT_EQ(p.MaxStrength, p.Me.Strength);
  }
  if (c.hit_point_gain) {
    EXPECT_EQ(p.MaxHitPoints, p.Me.HitPoints);
  }
  EXPECT_TRUE(Closed(sent));
  if (c.bought.empty()) {
    // Looks for the bare cursor move, so any text at 17,3 fails a row without a purchase.
    EXPECT_EQ(sent.find("\x1b[17;3H"), std::string::npos);
  } else {
    EXPECT_NE(sent.find(At(17, 3, c.bought)), std::string::npos);
  }
  if (c.gold < 500) {
    EXPECT_NE(sent.find(At(13, 3, "You cannot afford anything.")), std::string::npos);
    EXPECT_EQ(sent.find("Your selection: "), std::string::npos);
  } else {
    EXPECT_NE(sent.find(At(14, 3, "1 - Axe   = $500")), std::string::npos);
    // Compares two truths, so the sword line must be there from 750 gold on and absent below:
    // shown for 800, not for 749.
    EXPECT_EQ(sent.find("2 - Sword = $750") != std::string::npos, c.gold >= 750);
    EXPECT_NE(sent.find(At(16, 3, "Q - Quit Weapons")), std::string::npos);
    EXPECT_NE(sent.find(At(20, 3, std::string(26, ' '))), std::string::npos);
  }
}

// The axe costs 500 and gives class 1, the sword 750 and class 2: 600 - 500 leaves 100, 800 - 750
// leaves 50. Gold of 499 and 749 lies just below each price. Buying the class already held is
// refused without charge.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShopTest,
    ::testing::Values(Purchase{499, 0, "", 499, 0, 0, 0, ""},
                      Purchase{600, 0, "1", 100, 1, 1, 0, "You bought an Axe.   "},
                      // Enter alone asks again.
                      Purchase{600, 0, "\r1", 100, 1, 1, 0, "You bought an Axe.   "},
                      // The sword is not on offer below 750.
                      Purchase{749, 0, "2", 749, 0, 0, 0, ""},
                      Purchase{800, 1, "2", 50, 2, 0, 2, "You bought a Sword.   "},
                      Purchase{800, 1, "1", 800, 1, 0, 0, ""},
                      // Magic weapons cannot be bettered in the shop.
                      Purchase{2000, 3, "1", 2000, 3, 0, 0, ""},
                      Purchase{2000, 4, "2", 2000, 4, 0, 0, ""},
                      Purchase{800, 0, "q", 800, 0, 0, 0, ""}));

}  // namespace
}  // namespace game_test
