// Whether a maze can be won, over hand-made mazes with one fault each.
#include "mazefile/maze_check.h"

#include <gtest/gtest.h>

#include "tests/support/maze_text.h"

namespace mazefile {
namespace {

using test_support::MazeFromFile;
using test_support::MazeFromText;

struct CheckCase {
  const char* fixture;
  bool has_start, has_end, goal_reached;
  int rooms_reached;
  std::vector<int> unreached;
  std::vector<LoneHole> lone_holes;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.fixture;
}

class MazeCheckFixtures : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MazeCheckFixtures, FindWhatIsWrong) {
  const CheckCase& want = GetParam();
  const MazeCheck c = CheckMaze(MazeFromFile(want.fixture));
  EXPECT_EQ(c.has_start, want.has_start);
  EXPECT_EQ(c.has_end, want.has_end);
  EXPECT_EQ(c.goal_reached, want.goal_reached);
  EXPECT_EQ(c.Winnable(), want.has_start && want.has_end && want.goal_reached);
  EXPECT_EQ(c.rooms_reached, want.rooms_reached);
  EXPECT_EQ(c.unreached, want.unreached);
  EXPECT_EQ(c.lone_holes, want.lone_holes);
}

INSTANTIATE_TEST_SUITE_P(
    Mazes, MazeCheckFixtures,
    ::testing::Values(CheckCase{"winnable", true, true, true, 6, {}, {}},
                      CheckCase{"no_start", false, true, false, 0, {}, {}},
                      CheckCase{"no_end", true, false, false, 2, {}, {}},
                      CheckCase{"walled_off", true, true, false, 2, {199, 200}, {}},
                      CheckCase{"behind_a_pit", true, true, false, 2, {3}, {}},
                      CheckCase{"one_way", true, true, false, 2, {3}, {}},
                      CheckCase{"lone_holes",
                                true,
                                true,
                                true,
                                2,
                                {5, 6, 301},
                                {{5, true, 300}, {6, false, 301}, {301, true, 7}}}),
    [](const auto& info) { return std::string(info.param.fixture); });

// The three pitfalls that take the player out of the walk stop it; the other
// two, and the monsters and chests, do not.
TEST(MazeCheck, OnlyTheTeleporterThePitAndTheHoleToNowhereStopTheWalk) {
  RoomTable t = MazeFromFile("behind_a_pit");
  for (int contents : {-5, -1, 1, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(contents);
    t.Contents[2] = contents;
    const bool stops = contents == 6 || contents == 9 || contents == 10;
    EXPECT_EQ(CheckMaze(t).goal_reached, !stops);
  }
  // A pitfall in the start room ends the walk before it begins...
  t.Contents[2] = 0;
  t.Contents[1] = 6;
  EXPECT_FALSE(CheckMaze(t).goal_reached);
  // ...and one in the goal room does not keep the goal from being reached.
  t.Contents[1] = 0;
  t.Contents[3] = 9;
  EXPECT_TRUE(CheckMaze(t).goal_reached);
}

TEST(MazeCheck, ReportSaysWhatIsWrongInLinesThatFit) {
  EXPECT_EQ(CheckReport(CheckMaze(MazeFromFile("winnable")), 44),
            (std::vector<std::string>{"The goal can be reached from the start.",
                                      "Rooms reached from the start: 6 of 6"}));
  EXPECT_EQ(CheckReport(CheckMaze(MazeFromFile("no_start")), 44),
            (std::vector<std::string>{"There is no start room (S)."}));
  EXPECT_EQ(CheckReport(CheckMaze(MazeFromFile("lone_holes")), 44),
            (std::vector<std::string>{
                "The goal can be reached from the start.", "Rooms reached from the start: 2 of 5",
                "Rooms with a marker never reached:", "  5, 6, 301",
                "Holes with no hole back:", "  5 up to 300, 6 down to 301, 301 up to 7"}));

  // Forty monsters walled off: a list of three lines at most within the
  // width, the rest counted.
  RoomTable t = MazeFromText("start 1\nend 2\npassage 1 2\n");
  for (int r = 101; r <= 140; ++r) t.Contents[r] = 1;
  const std::vector<std::string> lines = CheckReport(CheckMaze(t), 30);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "  101, 102, 103, 104, 105,");
  EXPECT_EQ(lines[5], "  111, 112, 113 and 27 more");
  for (size_t i = 3; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 30u) << lines[i];
}

TEST(MazeCheck, ReportCutsHoleListsByWholeHolesAndCountsTheRest) {
  // A hole's text has blanks of its own: the cut must not leave half of one.
  RoomTable t = MazeFromText("start 1\nend 2\npassage 1 2\n");
  for (int r = 100; r < 130; ++r) t.UpRoom[r] = r + 200;
  std::vector<std::string> lines = CheckReport(CheckMaze(t), 41);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], "  102 up to 302, 103 up to 303,");
  EXPECT_EQ(lines[9], "  104 up to 304 and 25 more");

  // Far more holes than three narrow lines show: the count is of all the rest.
  t = MazeFromText("start 1\nend 1\n");
  for (int r = 2; r <= kRoomCount; ++r) t.UpRoom[r] = r == kRoomCount ? 2 : r + 1;
  lines = CheckReport(CheckMaze(t), 12);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "  4 up to 5 and 425 more");
}

}  // namespace
}  // namespace mazefile
