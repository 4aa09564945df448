// The command loop driven by scripted keys: turns, steps, climbs, retreats,
// the end-of-turn bookkeeping and the commands that leave the play screen.
#include <string>
#include <vector>

#include "game/play.h"
#include "tests/game/game_fixture.h"

namespace {

using game_test::GameFixture;
using game_test::kGoal;
using game_test::kQuit;
using game_test::kStart;
using game_test::kUpper;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kPrompt = "\x1b[20;3HYour Command: ";
const std::string kPicture = "\x1b[11;2HVIEW";
const std::string kBell = "\a\r\n";

class CommandLoopTest : public GameFixture {
 protected:
  // Plays `keys` and returns what the caller received, from the first view.
  std::string Run(const std::string& keys) {
    SetUpView();
    Sent();
    Play(keys);
    return Sent();
  }
  // The part of `wire` between the n-th command prompt and the next one.
  static std::string Turn(const std::string& wire, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = wire.find(kPrompt, at) + kPrompt.size();
    size_t end = wire.find(kPrompt, at);
    return wire.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
};

TEST_F(CommandLoopTest, TurnsChangeTheFacingAndEarnNothing) {
  struct Case {
    int facing;
    const char* key;
    int expected;
  };
  const std::vector<Case> cases = {
      {3, "2", 1}, {2, "2", 4}, {1, "S", 3}, {4, "6", 1}, {1, "e", 2}, {1, "4", 4}, {2, "w", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.facing));
    p.Me.Facing = c.facing;
    std::string wire = Run(std::string(c.key) + kQuit);
    EXPECT_EQ(p.Me.Facing, c.expected);
    EXPECT_EQ(p.Me.Points, 0);
    EXPECT_EQ(p.Me.Moves, 0);
    EXPECT_EQ(Count(Turn(wire, 1), kPicture), 1u);  // the turn redraws
    EXPECT_EQ(Count(wire, kBell), 0u);
    stores = 0;
  }
}

TEST_F(CommandLoopTest, StepIntoAWallBeepsAndRedrawsNothing) {
  p.Me.Facing = 1;  // room 1 has no passage north
  std::string wire = Run(std::string("8") + "6" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, kStart);
  EXPECT_EQ(p.Me.Moves, 0);
  EXPECT_EQ(p.Me.Points, 0);
  std::string wall = Turn(wire, 1);
  EXPECT_EQ(Count(wall, kBell), 1u);
  EXPECT_EQ(Count(wall, kPicture), 0u);
  EXPECT_EQ(Count(wall, "\x1b[5;32H"), 0u);  // no status panel either
  // The turn east then redraws facing east, still without a point.
  EXPECT_NE(Turn(wire, 2).find("\x1b[9;45HEast "), std::string::npos);
  EXPECT_EQ(p.Me.Facing, 2);
  EXPECT_TRUE(stores > 0);
}

TEST_F(CommandLoopTest, StepForwardCountsAMoveAndAPointAtTheRedraw) {
  std::string wire = Run(std::string("8") + "N" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, 3);
  EXPECT_EQ(p.Me.Moves, 2);
  EXPECT_EQ(p.Me.Points, 2);
  EXPECT_NE(Turn(wire, 1).find("\x1b[2;37H1 "), std::string::npos);
  EXPECT_NE(Turn(wire, 1).find("\x1b[6;32H2 "), std::string::npos);
}

TEST_F(CommandLoopTest, ClimbingUpAndDown) {
  Hole(g.Maze, 2, 302);  // the room ahead has a hole up too
  for (const char* key : {"u", "U", "9"}) {
    SCOPED_TRACE(key);
    p.Me.CurrentRoom = kStart, p.Me.Level = 0, p.Me.Moves = 0, p.Me.Points = 0;
    Run(std::string(key) + kQuit);
    EXPECT_EQ(p.Me.CurrentRoom, kUpper);
    EXPECT_EQ(p.Me.Level, 1);
    EXPECT_EQ(p.Me.Moves, 1);
  }
  // Down again, then up from a room with no hole: a beep and no change.
  std::string wire = Run(std::string("d") + "88" + "u" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, 3);
  EXPECT_EQ(p.Me.Level, 0);
  EXPECT_EQ(p.Me.Moves, 4);
  EXPECT_EQ(p.Me.Points, 4);
  EXPECT_EQ(Count(Turn(wire, 4), kBell), 1u);
}

TEST_F(CommandLoopTest, RetreatGoesBackToTheRoomBefore) {
  // A to B to C: R leads back to B, and R again to C.
  Run(std::string("6") + "4" + "88" + "0" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, 2);
  EXPECT_EQ(g.PreviousRoom, 3);
  Run(std::string("R") + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, 3);
}

TEST_F(CommandLoopTest, RetreatAfterAFirstStepHasNowhereToGo) {
  std::string wire = Run(std::string("8") + "0" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, 2);
  EXPECT_EQ(Count(Turn(wire, 2), kBell), 1u);

  // A turn before the first step records the first room.
  p.Me.CurrentRoom = kStart;
  g.TargetRoom = g.LastRoom = g.PreviousRoom = 0;
  Run(std::string("6") + "4" + "8" + "0" + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, kStart);
}

TEST_F(CommandLoopTest, EnterAloneReprintsWithoutATurn) {
  g.Maze.Contents[kStart] = -1;
  p.Me.HealthRate = 1;  // a turn would cost a hit point
  std::string wire = Run(std::string("\r\r") + kQuit);
  EXPECT_EQ(Count(wire, "\x1b[13;3HThere is a Chest here!"), 3u);
  EXPECT_EQ(Count(wire, kPrompt), 3u);
  EXPECT_EQ(Count(wire, kPicture), 1u);
  EXPECT_EQ(p.Me.HitPoints, 69);
}

TEST_F(CommandLoopTest, HealingStartsWithTheNextTurnAndEndsAtTheCaps) {
  p.Me.HitPoints = 60;
  p.Me.Strength = 10;
  p.Me.HealthRate = 18;
  std::string wire = Run(std::string("H") + kQuit);
  EXPECT_NE(wire.find("\x1b[16;3HYou are now Healing."), std::string::npos);
  EXPECT_EQ(Count(wire, kBell), 1u);
  EXPECT_EQ(p.Me.HitPoints, 60);
  EXPECT_TRUE(g.Healing);

  // Each turn: the plague's loss (HealthRate still below 20), then healing.
  wire = Run(std::string("6") + kQuit);
  EXPECT_EQ(p.Me.HealthRate, 19);
  EXPECT_EQ(p.Me.HitPoints, 60);
  EXPECT_EQ(p.Me.Strength, 11);
  wire = Run(std::string(8, '6') + kQuit);
  EXPECT_EQ(p.Me.HealthRate, 20);
  EXPECT_EQ(p.Me.HitPoints, 67);
  EXPECT_EQ(p.Me.Strength, 12);
  EXPECT_EQ(Count(wire, "completely healed"), 0u);
  EXPECT_TRUE(g.Healing);

  wire = Run(std::string("66") + kQuit);
  EXPECT_EQ(p.Me.HitPoints, 69);
  EXPECT_EQ(Count(wire, "completely healed"), 1u);
  EXPECT_FALSE(g.Healing);
  // Shown after the turn's markers cleared the message area.
  size_t healed = wire.find("\x1b[15;3HYou are completely healed.");
  ASSERT_NE(healed, std::string::npos);
  EXPECT_LT(wire.rfind("\x1b[15;3H" + std::string(27, ' ')), healed);
}

TEST_F(CommandLoopTest, PlagueCostsAHitPointEachTurnUntilDeath) {
  p.Me.HealthRate = 1;
  p.Me.HitPoints = 3;
  std::string wire = Run(std::string("66") + "6" + " ");
  EXPECT_EQ(p.Me.HitPoints, 0);
  size_t dead = wire.find("\x1b[15;3HYou are DEAD!");
  ASSERT_NE(dead, std::string::npos);
  EXPECT_LT(wire.rfind("\x1b[0;34;40m", dead), dead);
  EXPECT_EQ(Count(wire, kPrompt), 3u);  // no prompt after the death
  EXPECT_EQ(p.Me.MazeInPlay, 0);
  EXPECT_GT(stores, 0);
}

TEST_F(CommandLoopTest, FatigueAtEveryTwentiethMove) {
  p.Me.Moves = 18;
  Run(std::string("888") + kQuit);
  EXPECT_EQ(p.Me.Moves, 21);
  EXPECT_EQ(p.Me.Strength, 11);  // only the 20th

  // With the plague's rate of 1, every arrival tires.
  p.Me.HealthRate = 1;
  p.Me.HitPoints = 50;
  Run(std::string("2") + "88" + kQuit);
  EXPECT_EQ(p.Me.Strength, 9);
}

TEST_F(CommandLoopTest, StartOverPutsANewCharacterAtTheStart) {
  p.Me.CurrentRoom = 42;
  p.Me.Points = 50;
  p.Me.Gold = 300;
  p.Me.Moves = 10;
  Run(std::string("X") + kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, kStart);
  EXPECT_EQ(p.Me.Points, 0);
  EXPECT_EQ(p.Me.Gold, 0);
  EXPECT_EQ(p.Me.Moves, 0);
  EXPECT_EQ(p.Me.Strength, 8);  // every draw 0: INT(0 * 11) + 8
  EXPECT_EQ(p.Me.HitPoints, 48);
  EXPECT_EQ(p.Me.MazeInPlay, 1);
}

TEST_F(CommandLoopTest, LayoutSwitchesTheFrameAndThePanel) {
  std::string wire = Run(std::string("L") + kQuit);
  EXPECT_EQ(g.AltLayout, 1);
  std::string turn = Turn(wire, 1);
  EXPECT_NE(turn.find("ALT01"), std::string::npos);
  EXPECT_EQ(turn.find("\x1b[9;45H"), std::string::npos);
  wire = Run(std::string("L") + kQuit);
  EXPECT_EQ(g.AltLayout, 0);
  EXPECT_NE(Turn(wire, 1).find("SCR01"), std::string::npos);
  EXPECT_NE(Turn(wire, 1).find("\x1b[9;45HEast "), std::string::npos);
}

TEST_F(CommandLoopTest, ScoreboardThenTheFrameAgain) {
  std::string wire = Run(std::string("P") + " " + kQuit);
  std::string turn = Turn(wire, 1);
  size_t list = turn.find("User List");
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(list, turn.find("SCR01"));
}

TEST_F(CommandLoopTest, StepIntoTheGoalWins) {
  p.Me.CurrentRoom = 42;
  std::string wire = Run("8 ");
  EXPECT_EQ(p.Me.CurrentRoom, kGoal);
  EXPECT_NE(wire.find("Congradulations - You WON!"), std::string::npos);
  EXPECT_EQ(p.Me.Points, 0);  // the last step's point is not added
  EXPECT_EQ(p.Me.MazeInPlay, 0);
}

TEST_F(CommandLoopTest, TrappedInRoomZeroPlaysOn) {
  // An armed hole carried in: the trap springs at once.
  g.View.PitfallKind = mazefile::Pitfall::kArmedHole;
  std::string wire = Run(std::string(" ") + "8" + "6" + "u" + "d" + "0" + "5" + "7" + "z" + kQuit);
  EXPECT_NE(wire.find("You are TRAPPED!!"), std::string::npos);
  EXPECT_EQ(p.Me.CurrentRoom, 0);
  EXPECT_EQ(p.Me.MazeInPlay, 1);
  EXPECT_GT(stores, 0);
}

TEST_F(CommandLoopTest, ALostRoomStartsAtTheStartRoom) {
  p.Me.CurrentRoom = 500;
  Run(kQuit);
  EXPECT_EQ(p.Me.CurrentRoom, kStart);
}

}  // namespace
