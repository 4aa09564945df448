// The editor's command keys: placement menus, emptying a room, holes, the
// command list, the abort question and restarting.
#include <gtest/gtest.h>

#include "editor/grid.h"
#include "editor_fixture.h"

namespace editor_test {
namespace {

using editor::GridPos;

TEST_F(EditorRun, PlacementMenusStoreTheChoiceAndRefuseOtherKeys) {
  struct Case {
    const char* keys;
    Key refused;  // pressed after the first key, before the digits that follow
    char marker;
    int choice;
  };
  const Case cases[] = {
      {"M3", Plain('9'), 'M', 3}, {"*2", Plain('0'), '*', 7},
      {"*2", Plain('6'), '*', 7}, {"T5", Extended(term::scan::kUp), 'T', 5},
      {"M1", Plain(13), 'M', 1},
  };
  Script s;
  s.Type("P");  // pen up: walking between the rooms carves nothing
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    s.To(2 + i)
        .Type(std::string(1, cases[i].keys[0]))
        .Press(cases[i].refused)
        .Type(cases[i].keys + 1);
  }
  ASSERT_FALSE(Run(s.To(20)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    const GridPos p{1, 2 + i};
    EXPECT_EQ(editor.MarkerAt(p), cases[i].marker);
    EXPECT_EQ(editor.ChoiceAt(p), cases[i].choice);
    EXPECT_EQ(screen.At(p.ScreenRow(), p.ScreenColumn()),
              (term::Cell{static_cast<uint8_t>(cases[i].marker),
                          term::Attribute{static_cast<uint8_t>(cases[i].choice), 0, false}}));
  }
  // Each menu put the grid back as it was.
  EXPECT_EQ(Row(8)[30], static_cast<char>(editor::kBlock));
  EXPECT_EQ(Row(24).substr(0, 9), "Room: 20 ");
}

TEST_F(EditorRun, SpacebarEmptiesARoomButNoHoleEnd) {
  Script s;
  // Room 1: a monster, emptied, then the start: "S" in the monster's colour.
  // Rooms 3 and 5: both ends of a hole, which the spacebar leaves alone.
  s.Type("P")
      .Type("M4 S")
      .To(3)
      .Type("U")
      .Right(2)
      .Press(Plain(13))
      .Type(" ")
      .Left(2)
      .Type(" ")
      .Right();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 1}), 'S');
  EXPECT_EQ(screen.At(2, 2), (term::Cell{'S', term::Attribute{4, 0, false}}));
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 3}), 'U');
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 5}), 'D');
}

TEST_F(EditorRun, HoleUpJoinsTwoRoomsAndLeavesTheWalls) {
  Script s;
  // Pen down and Write on: still no wall opens while the target is chosen;
  // a key that is neither an arrow nor ENTER is ignored.
  s.Type("U").Right().Type("M").Right().Press(Plain(13));
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 1}), 'U');
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 3}), 'D');
  EXPECT_EQ(editor.rooms.UpRoom[1], 3);
  EXPECT_EQ(editor.rooms.DownRoom[3], 1);
  EXPECT_EQ(editor.cursor.Room(), 3);
  EXPECT_EQ(screen.CharAt(2, 3), editor::kBlock);
  EXPECT_EQ(screen.CharAt(2, 5), editor::kBlock);
  EXPECT_FALSE(editor.hole.up);
  // The prompt is gone and the status line is back.
  EXPECT_EQ(Row(24),
            "Room: 3            Write is On         Pen is Down         Alt-H for Help       ");
}

TEST_F(EditorRun, HolePromptAndAHoleIntoItsOwnRoom) {
  Script s;
  s.Type("P").To(45).Type("d");
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(Row(24).substr(0, 51), "Move to position to move DOWN to and press RETURN. ");
  EXPECT_TRUE(editor.hole.down);
  EXPECT_EQ(editor.hole.source_room, 45);

  // A fresh run: D and ENTER at once.
  ASSERT_FALSE(Run(Script{}.Type("P").To(45).Type("d").Press(Plain(13))));
  EXPECT_EQ(editor.MarkerAt(editor::PosOfRoom(45)), 'U');
  EXPECT_EQ(editor.rooms.DownRoom[45], 45);
  EXPECT_EQ(editor.rooms.UpRoom[45], 45);
}

TEST_F(EditorRun, KeyClosingTheCommandListIsCarriedOut) {
  ASSERT_FALSE(Run(Script{}));
  std::vector<std::string> rows_before;
  for (int r = 3; r <= 22; ++r) rows_before.push_back(Row(r));
  // W closes the list and toggles Write.
  ASSERT_FALSE(Continue(Script{}.Press(Extended(term::scan::kAltH)).Type("W")));
  EXPECT_FALSE(editor.write_on);
  // ENTER only closes it: nothing is saved.
  ASSERT_FALSE(Continue(Script{}.Press(Extended(term::scan::kAltH)).Press(Plain(13))));
  EXPECT_EQ(File("MAZES.DAT"), "<missing>");
  // An arrow closes it and moves, whole: its scan code (77, the code of M)
  // is not left over to place a monster.
  ASSERT_FALSE(Continue(Script{}.Type("W").Press(Extended(term::scan::kAltH)).Right()));
  EXPECT_EQ(editor.cursor.Room(), 2);
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 1}), ' ');
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 2}), ' ');
  EXPECT_EQ(screen.CharAt(2, 3), ' ');
  // The box is gone from the rows it covered.
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(Row(r), rows_before[r - 3]) << r;
}

TEST_F(EditorRun, AbortQuestion) {
  Script s;
  s.Right().Type("M2");
  ASSERT_FALSE(Run(s));
  const std::string before = GoldenDump(screen);
  // ESC and n: editing goes on with the screen exactly as before.
  ASSERT_FALSE(Continue(Script{}.Press(Plain(27)).Type("n")));
  EXPECT_EQ(GoldenDump(screen), before);

  for (Key answer : {Plain('Y'), Plain('y'), Plain(13), Extended(term::scan::kDown)}) {
    SCOPED_TRACE(answer.code);
    EXPECT_TRUE(Continue(Script{}.Press(Plain(27)).Press(answer)));
    EXPECT_EQ(Row(1).substr(0, 29), "Abort and Exit to DOS? (Y/n) ");
    EXPECT_TRUE(console.keys.empty());
  }
  EXPECT_EQ(File("MAZES.DAT"), "<missing>");
}

TEST_F(EditorRun, RestartDropsEverythingAndShowsTheTitlePage) {
  Script s;
  s.Right().Type("PWM5").Type("U").Press(Plain(13)).Press(Extended(term::scan::kAltR));
  ASSERT_FALSE(Run(s));
  // The run waits on the title page with a fresh state.
  EXPECT_EQ(Row(1).substr(32, 10), "Roomwright");
  EXPECT_EQ(Row(18).substr(24, 25), "Press any key to Continue");
  EXPECT_EQ(editor.cursor.Room(), 1);
  EXPECT_TRUE(editor.write_on);
  EXPECT_FALSE(editor.pen_up);
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 2}), ' ');
  EXPECT_EQ(editor.ChoiceAt(GridPos{1, 2}), 0);
  EXPECT_EQ(editor.rooms.UpRoom[2], 0);
  EXPECT_EQ(editor.rooms.DownRoom[2], 0);
}

}  // namespace
}  // namespace editor_test
