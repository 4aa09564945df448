// The maze check: the ALT-C box over the grid, the warning of a save that
// cannot be won, and `roomwright --check` over room files on disk.
#include <gtest/gtest.h>

#include <sstream>

#include "editor/check_command.h"
#include "editor/grid.h"
#include "editor/save_maze.h"
#include "editor_fixture.h"
#include "tests/support/maze_text.h"

namespace editor_test {
namespace {

TEST_F(EditorRun, CheckBoxClosesOnAnyKeyAndLeavesTheGridAsItWas) {
  Script s;
  s.Type("S").Right(3).Type("P").To(200).Type("E").To(12);
  EXPECT_FALSE(Run(s));
  const std::string before = GoldenDump(screen);
  // W closes the box and is not carried out; nor is an extended key's code.
  for (Key close : {Plain('W'), Extended(term::scan::kRight), Plain(13)}) {
    EXPECT_FALSE(Continue(Script{}.Press(Extended(term::scan::kAltC)).Press(close)));
    EXPECT_EQ(GoldenDump(screen), before);
    EXPECT_TRUE(editor.write_on);
    EXPECT_EQ(editor.cursor.Room(), 12);
  }
  EXPECT_EQ(File("MAZES.DAT"), "<missing>");
}

// A maze that cannot be won is saved all the same, after a warning that
// stays on the status row for a while before "Working... ".
TEST_F(EditorRun, SavingAMazeThatCannotBeWonWarnsFirst) {
  struct Case {
    const char* what;
    Script edits;
    bool warned;
  };
  const Case cases[] = {
      {"no start and no goal", Script{}, true},
      {"the goal walled off", Script{}.Type("S").Right().Right().Type("P").Right().Type("E"), true},
      {"the goal one passage away", Script{}.Type("S").Right().Type("E"), false},
  };
  editor.hold_ms = 500;
  RecordFrames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frames.clear();
    std::filesystem::remove(dir / "MAZES.DAT");
    Script s = c.edits;
    s.Save("maze", "pw");
    EXPECT_TRUE(Run(s));
    const size_t warning = FrameWith(24, editor::kGoalWarning);
    const size_t working = FrameWith(24, "Working... ");
    ASSERT_LT(working, frames.size());
    EXPECT_EQ(warning < frames.size(), c.warned);
    if (c.warned) {
      EXPECT_LT(warning, working);
      EXPECT_GE(frames[working].at - frames[warning].at, 1.0);
    }
    EXPECT_EQ(File("MAZES.DAT"), MazeList({"MAZE"}));
  }
}

class CheckCommand : public test_support::DataDirTest {
 protected:
  // Maze n of the list from a hand-made fixture.
  void PutMaze(int n, const std::string& fixture) const {
    Put(mazefile::RoomFileNameOf(n),
        test_support::RoomFileBytes(test_support::MazeFromFile(fixture), 1, "PW"));
  }
  int Check(std::optional<int> only = std::nullopt) {
    out.str("");
    err.str("");
    return editor::CheckMazes(dir.string(), only, out, err);
  }
  std::ostringstream out, err;
};

TEST_F(CheckCommand, EveryListedMazeIsReportedAndAnyThatCannotBeWonFails) {
  Put("MAZES.DAT", MazeList({"GOOD", "NO START", "NO ROOMS", "SHORT", "BEHIND A PIT"}));
  PutMaze(1, "winnable");
  PutMaze(2, "no_start");
  Put("4.MAZ", test_support::RoomFileBytes(mazefile::RoomTable{}, 1, "PW").substr(0, 6879));
  PutMaze(5, "behind_a_pit");
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(out.str(),
            "Maze #1 (1.MAZ) - GOOD\n"
            "  The goal can be reached from the start.\n"
            "  Rooms reached from the start: 6 of 6\n"
            "\n"
            "Maze #2 (2.MAZ) - NO START\n"
            "  There is no start room (S).\n"
            "\n"
            "Maze #3 (3.MAZ) - NO ROOMS\n"
            "  There is no room file 3.MAZ: the maze cannot be played.\n"
            "\n"
            "Maze #4 (4.MAZ) - SHORT\n"
            "  The room file 4.MAZ is damaged: it is shorter than 430 records.\n"
            "\n"
            "Maze #5 (5.MAZ) - BEHIND A PIT\n"
            "  The goal cannot be reached from the start!\n"
            "  Rooms reached from the start: 2 of 3\n"
            "  Rooms with a marker never reached:\n"
            "    3\n"
            "\n"
            "5 mazes checked; 4 cannot be won.\n");
  EXPECT_EQ(err.str(), "");
  // One maze alone, with no summary.
  EXPECT_EQ(Check(1), 0);
  EXPECT_EQ(out.str().substr(0, 23), "Maze #1 (1.MAZ) - GOOD\n");
  EXPECT_EQ(out.str().find("checked"), std::string::npos);
  EXPECT_EQ(Check(5), 1);
  // Warnings alone do not fail a maze that can be won.
  PutMaze(2, "lone_holes");
  EXPECT_EQ(Check(2), 0);
  EXPECT_NE(out.str().find("  Holes with no hole back:\n    5 up to 300,"), std::string::npos);
}

TEST_F(CheckCommand, NoMazeToCheckIsAnError) {
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(err.str(), "roomwright: no maze is listed in MAZES.DAT here: nothing to play.\n");
  Put("MAZES.DAT", MazeList({"ONE"}));
  EXPECT_EQ(Check(2), 1);
  EXPECT_EQ(err.str(), "roomwright: maze #2 is not listed in MAZES.DAT, which lists 1 maze.\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(CheckCommand, TheSampleMazesCanBeWon) {
  for (const char* name : {"MAZES.DAT", "1.MAZ", "2.MAZ", "3.MAZ"}) {
    std::filesystem::copy_file(std::filesystem::path(VORREL_SOURCE_DIR) / "data" / name,
                               dir / name);
  }
  EXPECT_EQ(Check(), 0) << out.str();
  EXPECT_NE(out.str().find("3 mazes checked; every one can be won.\n"), std::string::npos);
}

}  // namespace
}  // namespace editor_test
