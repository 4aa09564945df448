// A character rolled anew, a character resumed from its record, and the
// co-sysop setting.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "door/session.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "machine/shell.h"
#include "player_bytes.h"
#include "players/players.h"
#include "term/console.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"

namespace {

TEST(NewCharacter, RollsSixAttributesAndStartsFromNothing) {
  test_support::FakeMachine<> m;
  door::Session& s = m.s;
  test_support::FakeRandom& random = m.random;
  for (double v : {0.0, 0.999, 0.5, 0.1, 0.95, 0.3}) random.Push(v);  // 8 18 13 9 18 11

  players::PlayerContext p;
  p.StartRoomOfMaze = 17;
  p.Me.PlayerName = "KEEP ME";
  p.Me.LastMessageRead = 12;
  p.Me.PlaysToday = 2;
  p.Me.MazeInPlay = 3;
  p.Me.Gold = 5000;
  p.Me.Points = 900;
  p.Me.Kills = 4;
  p.Me.Moves = 80;
  p.Me.Level = 2;
  p.Me.WeaponName = "Sword ";
  p.Me.ArmourName = "Plate ";
  p.Me.HealthRate = 1;
  p.WeaponClass = 4;
  p.ArmourClass = 4;
  players::NewCharacter(s, p);

  const players::PlayerRecord& me = p.Me;
  EXPECT_EQ(me.Strength, 8);
  EXPECT_EQ(me.Attribute2, 18);
  EXPECT_EQ(me.Attribute3, 13);
  EXPECT_EQ(me.Attribute4, 9);
  EXPECT_EQ(me.Attribute5, 18);
  EXPECT_EQ(me.Attribute6, 11);
  EXPECT_EQ(me.HitPoints, 77);
  EXPECT_EQ(p.MaxHitPoints, 77);
  EXPECT_EQ(p.MaxStrength, 8);
  EXPECT_EQ(me.Gold, 0);
  EXPECT_EQ(me.Points, 0);
  EXPECT_EQ(me.Kills, 0);
  EXPECT_EQ(me.Moves, 0);
  EXPECT_EQ(me.Level, 0);
  EXPECT_EQ(me.WeaponName, "Dagger");
  EXPECT_EQ(me.ArmourName, "Leathr");
  EXPECT_EQ(p.WeaponClass, 0);
  EXPECT_EQ(p.ArmourClass, 0);
  EXPECT_EQ(me.CurrentRoom, 17);
  EXPECT_EQ(me.HealthRate, 20);
  // Not the character's: who the player is, the mail and the daily count,
  // and the maze, which the maze choice sets.
  EXPECT_EQ(me.PlayerName, "KEEP ME");
  EXPECT_EQ(me.LastMessageRead, 12);
  EXPECT_EQ(me.PlaysToday, 2);
  EXPECT_EQ(me.MazeInPlay, 3);
}

TEST(ResumeCharacter, ClassesFromTheNamesAndCapsThatLetAWoundedCharacterHeal) {
  struct Case {
    const char* weapon;
    const char* armour;
    int strength, hit_points;
    int weapon_class, armour_class, max_strength, max_hit_points;
  } cases[] = {
      // Attributes 2..6 sum to 50 below.
      {"Dagger", "Leathr", 12, 62, 0, 0, 12, 62},  // untouched: the caps are the values
      {"Dagger", "Leathr", 12, 30, 0, 0, 12, 62},  // wounded: heals back to the roll
      {"Dagger", "Leathr", 3, 20, 0, 0, 8, 58},    // worn below any roll: the lowest roll
      {"Axe   ", "Chain ", 13, 67, 1, 3, 13, 67},  // bought axe +1 strength, chain +5
      {"Sword ", "Plate ", 12, 40, 2, 4, 12, 72},  // bought sword +2, plate +8
      {"Axe   ", "Leathr", 40, 99, 1, 0, 40, 99},  // never below the current values
      {"??????", "      ", 12, 62, 0, 0, 12, 62},  // unknown names: the least
  };
  for (const Case& c : cases) {
    players::PlayerContext p;
    p.Me.WeaponName = c.weapon;
    p.Me.ArmourName = c.armour;
    p.Me.Strength = c.strength;
    p.Me.HitPoints = c.hit_points;
    p.Me.Attribute2 = p.Me.Attribute3 = p.Me.Attribute4 = p.Me.Attribute5 = p.Me.Attribute6 = 10;
    players::ResumeCharacter(p);
    std::string what = std::string(c.weapon) + "/" + c.armour + " " + std::to_string(c.strength) +
                       "/" + std::to_string(c.hit_points);
    EXPECT_EQ(p.WeaponClass, c.weapon_class) << what;
    EXPECT_EQ(p.ArmourClass, c.armour_class) << what;
    EXPECT_EQ(p.MaxStrength, c.max_strength) << what;
    EXPECT_EQ(p.MaxHitPoints, c.max_hit_points) << what;
  }
}

class CoSysop : public player_test::PlayerDir {
 protected:
  CoSysop() { unsetenv("VORREL_COSYSOP"); }
  ~CoSysop() override { unsetenv("VORREL_COSYSOP"); }
};

TEST_F(CoSysop, EmptyUnlessTheEnvironmentOrTheSettingsFileNameIt) {
  EXPECT_EQ(players::ReadCoSysopName(dir.string()), "");
  Put("vorrel.cfg", "OTHER=1\n");
  EXPECT_EQ(players::ReadCoSysopName(dir.string()), "");
  Put("vorrel.cfg", "OTHER=1\n  COSYSOP=JANE DOE  \r\n");
  EXPECT_EQ(players::ReadCoSysopName(dir.string()), "JANE DOE");
  setenv("VORREL_COSYSOP", "MAX", 1);
  EXPECT_EQ(players::ReadCoSysopName(dir.string()), "MAX");

  players::PlayerContext p;
  p.Me.PlayerName = "JANE DOE            ";
  EXPECT_FALSE(players::IsSysop(p));
  p.CoSysopName = "JANE DOE";
  EXPECT_TRUE(players::IsSysop(p));
  p.CoSysopName = "Jane Doe";
  EXPECT_FALSE(players::IsSysop(p)) << "compared with the upper-case stored name";
  p.Me.PlayerName = "SYSOP               ";
  EXPECT_TRUE(players::IsSysop(p));
}

}  // namespace
