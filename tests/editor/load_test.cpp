// The load dialogue: the list, adding a name, the password check, loading a
// stored maze onto the grid, and saving it back under its own number.
#include <gtest/gtest.h>

#include "editor/grid.h"
#include "editor_fixture.h"
#include "machine/basic_text.h"

namespace editor_test {
namespace {

using editor::GridPos;

constexpr int kKey = 80;  // drawn by every save in these tests
const Key kAltL = Extended(term::scan::kAltL);
constexpr const char* kNumberPrompt = "What is the # of the maze to load? (Q)uit: ";

// Maze 2 of the list below: passages, a hole, start and end, one occupant of
// each kind; the start room also has a hole end, which the start covers.
ExpectedMaze RichMaze() {
  ExpectedMaze m;
  m.Passage(1, 2).Passage(2, 41).Passage(100, 101);
  m.Hole(5, 300).Hole(10, 11);
  m.t.StartRoom = 10;
  m.t.EndRoom = 420;
  m.t.Contents[2] = 5;
  m.t.Contents[3] = -2;
  m.t.Contents[4] = 9;
  return m;
}

class LoadRun : public EditorRun {
 protected:
  LoadRun() {
    PutFile("MAZES.DAT", MazeList({"OTHER", "RICH"}));
    PutFile("1.MAZ", ExpectedMaze{}.RoomFile(11, "AB        "));
    PutFile("2.MAZ", RichMaze().RoomFile(37, "SECRET    "));
  }
  int CountOnScreen(std::string_view text) const {
    int n = 0;
    for (int r = 1; r <= term::kRows; ++r) n += Row(r).find(text) != std::string::npos;
    return n;
  }
};

TEST_F(LoadRun, LoadedMazeShowsOnTheGridAndSavesBackToTheSameBytes) {
  Script s;
  s.Right(3).Type("M1").Press(kAltL).Line("2").Line("SeCrEt");
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.loaded_maze, 2);
  EXPECT_EQ(editor.cursor.Room(), 1);
  struct Shown {
    int room;
    char marker;
    int colour;
  };
  for (const Shown& want :
       {Shown{2, 'M', 5}, Shown{3, 'T', 2}, Shown{4, '*', 9}, Shown{5, 'U', 15},
        Shown{300, 'D', 15}, Shown{10, 'S', 15}, Shown{11, 'D', 15}, Shown{420, 'E', 15}}) {
    SCOPED_TRACE(want.room);
    const GridPos p = editor::PosOfRoom(want.room);
    EXPECT_EQ(editor.MarkerAt(p), want.marker);
    EXPECT_EQ(screen.At(p.ScreenRow(), p.ScreenColumn()),
              (term::Cell{static_cast<uint8_t>(want.marker),
                          term::Attribute{static_cast<uint8_t>(want.colour), 0, false}}));
  }
  // Passages open; the old grid's carving and monster are gone.
  EXPECT_EQ(At(editor::WallCell(GridPos{1, 1}, editor::Side::East)), ' ');
  EXPECT_EQ(At(editor::WallCell(GridPos{1, 2}, editor::Side::South)), ' ');
  EXPECT_EQ(At(editor::WallCell(GridPos{1, 3}, editor::Side::East)), editor::kBlock);
  EXPECT_EQ(At(editor::WallCell(editor::PosOfRoom(100), editor::Side::East)), ' ');
  EXPECT_TRUE(editor.write_on);

  ASSERT_TRUE(Continue(Script{}.Save("rich again", "secret")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"OTHER", "RICH AGAIN"}));
  EXPECT_TRUE(SameBytes(File("2.MAZ"), RichMaze().RoomFile(kKey, "SECRET    ")));
}

TEST_F(LoadRun, MazeMadeInTheEditorSurvivesLoadAndSave) {
  std::filesystem::remove(dir / "MAZES.DAT");
  Script s;
  s.Down()
      .Right(2)
      .Type("P")
      .To(7)
      .Type("T3")
      .To(50)
      .Type("S")
      .To(60)
      .Type("*5")
      .To(8)
      .Type("U")
      .To(200);
  s.Press(Plain(13)).Type("P").To(401).Type("e").Save("made here", "pw");
  ASSERT_TRUE(Run(s));
  const std::string first = File("1.MAZ");
  ASSERT_TRUE(Run(Script{}.Press(kAltL).Line("1").Line("pw").Save("made here", "pw")));
  EXPECT_TRUE(SameBytes(File("1.MAZ"), first));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"MADE HERE"}));
}

TEST_F(LoadRun, WrongPasswordIsDeniedAndQuittingLeavesTheGridAlone) {
  Script s;
  // The pen is up: ALT-L opens the dialogue all the same.
  s.Right().Type("PM4").Press(kAltL).Line("2").Line("wrong");
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(CountOnScreen("Access Denied!"), 1);
  EXPECT_EQ(CountOnScreen(kNumberPrompt), 2);
  EXPECT_EQ(editor.loaded_maze, 0);

  // Again from the start: a third letter is refused too; then Q backs out
  // to the list and q to the grid.
  Script again;
  again.Right().Type("PM4").Press(kAltL).Line("2").Line("wrong").Line("1").Line("abc");
  again.Line("1").Line("Q").Line("q");
  ASSERT_FALSE(Run(again));
  EXPECT_EQ(editor.loaded_maze, 0);
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 2}), 'M');
  EXPECT_EQ(screen.CharAt(2, 3), ' ');
  EXPECT_EQ(Row(24).substr(0, 8), "Room: 2 ");

  // The save appends a new maze and leaves maze 2 alone.
  const std::string rich = File("2.MAZ");
  ASSERT_TRUE(Continue(Script{}.Save("third", "pw")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"OTHER", "RICH", "THIRD"}));
  EXPECT_EQ(File("2.MAZ"), rich);
  ExpectedMaze third;
  third.Passage(1, 2);
  third.t.Contents[2] = 4;
  EXPECT_TRUE(SameBytes(File("3.MAZ"), third.RoomFile(kKey, "PW        ")));
}

TEST_F(LoadRun, AnswersThatAreNoMazeNumberShowTheListAgain) {
  for (const char* answer : {"0", "word", "4", "2.5", "", "-1"}) {
    SCOPED_TRACE(answer);
    ASSERT_FALSE(Run(Script{}.Press(kAltL).Line(answer)));
    EXPECT_EQ(CountOnScreen(kNumberPrompt), 2);
    EXPECT_EQ(CountOnScreen(" 3 - Add another maze to list"), 2);
    EXPECT_EQ(CountOnScreen("Enter password"), 0);
    EXPECT_EQ(CountOnScreen("What is the name"), 0);
  }
  EXPECT_EQ(Row(2), machine::PadRight(" 1 - OTHER                          ", 80));
}

TEST_F(LoadRun, AddedNameIsListedAndItsEmptyGridSavesUnderItsNumber) {
  Script s;
  s.Press(kAltL).Line("3").Line("").Line(std::string(31, 'x')).Line("extra");
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"OTHER", "RICH", "EXTRA"}));
  EXPECT_EQ(File("3.MAZ"), "<missing>");
  EXPECT_EQ(CountOnScreen(" 3 - EXTRA                          "), 1);
  EXPECT_EQ(CountOnScreen(" 4 - Add another maze to list"), 1);

  // Choosing it in a new run gives an empty grid that the save fills in as
  // maze 3.
  ASSERT_FALSE(Run(Script{}.Press(kAltL).Line("3")));
  EXPECT_EQ(editor.loaded_maze, 3);
  ASSERT_TRUE(Continue(Script{}.Right().Save("extra", "pw")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"OTHER", "RICH", "EXTRA"}));
  EXPECT_TRUE(SameBytes(File("3.MAZ"), ExpectedMaze{}.Passage(1, 2).RoomFile(kKey, "PW        ")));
}

TEST_F(LoadRun, QuitInTheNamePromptAddsNothing) {
  ASSERT_FALSE(Run(Script{}.Press(kAltL).Line("3").Line("q")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"OTHER", "RICH"}));
  EXPECT_EQ(CountOnScreen(kNumberPrompt), 2);
}

TEST_F(LoadRun, DamagedRoomFileIsNotLoadedAndLeftAlone) {
  PutFile("2.MAZ", std::string(100, '\x01'));
  ASSERT_FALSE(Run(Script{}.Press(kAltL).Line("2")));
  EXPECT_EQ(CountOnScreen("Maze #2 is damaged and cannot be loaded."), 1);
  EXPECT_EQ(CountOnScreen(kNumberPrompt), 2);
  EXPECT_EQ(editor.loaded_maze, 0);
  EXPECT_EQ(File("2.MAZ"), std::string(100, '\x01'));
}

TEST_F(LoadRun, PasswordQStillOpensItsMaze) {
  PutFile("1.MAZ", ExpectedMaze{}.RoomFile(3, "Q         "));
  ASSERT_FALSE(Run(Script{}.Press(kAltL).Line("1").Line("q")));
  EXPECT_EQ(editor.loaded_maze, 1);
}

TEST_F(LoadRun, StartAndEndOfALoadedMaze) {
  Script s;
  s.Press(kAltL).Line("2").Line("secret").Type("P");
  // S and E do nothing while the maze has its start and end.
  s.From(1).To(30).Type("S").To(31).Type("E");
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.MarkerAt(editor::PosOfRoom(30)), ' ');
  EXPECT_EQ(editor.MarkerAt(editor::PosOfRoom(31)), ' ');
  // Taking the start away lets it be placed elsewhere.
  Script more;
  more.From(31).To(10).Type(" ").To(30).Type("S");
  ASSERT_FALSE(Continue(more));
  EXPECT_EQ(editor.MarkerAt(editor::PosOfRoom(30)), 'S');
  ASSERT_TRUE(Continue(Script{}.Save("rich", "secret")));
  ExpectedMaze want = RichMaze();
  want.t.StartRoom = 30;
  EXPECT_TRUE(SameBytes(File("2.MAZ"), want.RoomFile(kKey, "SECRET    ")));
}

TEST_F(LoadRun, SaveKeepsOnlyWhatTheGridShowsAndTheHoles) {
  Script s;
  s.Press(kAltL).Line("2").Line("secret");
  // Wall up 1-2 (Write off), empty the monster in room 2 and the end room.
  s.Type("w").Right().Type(" ").Type("P").To(420).Type(" ");
  s.Save("rich", "secret");
  ASSERT_TRUE(Run(s));
  ExpectedMaze want;
  want.Passage(2, 41).Passage(100, 101);
  want.Hole(5, 300).Hole(10, 11);
  want.t.StartRoom = 10;
  want.t.Contents[3] = -2;
  want.t.Contents[4] = 9;
  EXPECT_TRUE(SameBytes(File("2.MAZ"), want.RoomFile(kKey, "SECRET    ")));
}

TEST_F(LoadRun, NoOldMarkerShowsThroughALoadedMaze) {
  Script s;
  s.Type("P").To(30).Type("M2").To(31).Type("S").Press(kAltL).Line("2").Line("secret");
  s.From(1).To(31).To(30).To(29);
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(RoomChar(30), ' ');
  EXPECT_EQ(RoomChar(31), ' ');
  EXPECT_EQ(editor.ChoiceAt(editor::PosOfRoom(30)), 0);
}

}  // namespace
}  // namespace editor_test
