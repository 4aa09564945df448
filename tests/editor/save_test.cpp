// Saving the grid: the maze list and the room file byte for byte, the name
// and password prompts, and what a failing disk leaves behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "editor/grid.h"
#include "editor_fixture.h"
#include "platform/errors.h"
#include "platform/record_file.h"

namespace editor_test {
namespace {

// The key every save draws with the fixture's random source (0.5).
constexpr int kKey = 80;

struct SaveCase {
  const char* what;
  Script edits;  // from room 1, pen down, Write on
  const char* password_typed;
  const char* password_stored;
  ExpectedMaze expected;
};

std::vector<SaveCase> SaveCases() {
  std::vector<SaveCase> cases;
  {
    SaveCase c{"empty grid, no start or end", Script{}, "secret", "SECRET    ", {}};
    cases.push_back(c);
  }
  {
    SaveCase c{"two starts: the later one counts", Script{}, "pw", "PW        ", {}};
    c.edits.Type("P").To(5).Type("S").To(50).Type("s").To(7).Type("E");
    c.expected.t.StartRoom = 50;
    c.expected.t.EndRoom = 7;
    cases.push_back(c);
  }
  {
    SaveCase c{"carved down from room 1, then 40 to 41", Script{}, "pw", "PW        ", {}};
    c.edits.Down().Right();
    c.expected.Passage(1, 40).Passage(40, 41);
    cases.push_back(c);
  }
  {
    SaveCase c{"a hole going up from 5 to 300", Script{}, "pw", "PW        ", {}};
    c.edits.Type("P").To(5).Type("U").To(300).Press(Plain(13));
    c.expected.Hole(5, 300);
    cases.push_back(c);
  }
  {
    SaveCase c{"a monster, a treasure and a pitfall", Script{}, "pw", "PW        ", {}};
    c.edits.Type("P").To(2).Type("M5").To(3).Type("T2").To(4).Type("*4");
    c.expected.t.Contents[2] = 5;
    c.expected.t.Contents[3] = -2;
    c.expected.t.Contents[4] = 9;
    cases.push_back(c);
  }
  {
    SaveCase c{"a lower-case password", Script{}, "ab", "AB        ", {}};
    cases.push_back(c);
  }
  {
    SaveCase c{"blanks are a password too", Script{}, "   ", "          ", {}};
    cases.push_back(c);
  }
  return cases;
}

TEST_F(EditorRun, FirstSaveWritesTheListAndTheRoomFileByteForByte) {
  for (const SaveCase& c : SaveCases()) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "MAZES.DAT");
    std::filesystem::remove(dir / "1.MAZ");
    Script s = c.edits;
    s.Save("My Maze", c.password_typed);
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(File("MAZES.DAT"), MazeList({"MY MAZE"}));
    const std::string room_file = File("1.MAZ");
    ASSERT_EQ(room_file.size(), 6880u);
    EXPECT_TRUE(SameBytes(room_file, c.expected.RoomFile(kKey, c.password_stored)));
  }
}

TEST_F(EditorRun, SaveShowsItsStepsAndAppendsANewMaze) {
  PutFile("MAZES.DAT", MazeList({"ONE", "TWO"}));
  Script s;
  s.Save("third", "pw", 'x');
  ASSERT_TRUE(Run(s));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"ONE", "TWO", "THIRD"}));
  EXPECT_TRUE(SameBytes(File("3.MAZ"), ExpectedMaze{}.RoomFile(kKey, "PW        ")));
  EXPECT_EQ(Row(1).substr(0, 54), "What is the name of this maze? (30 Chars Max): third  ");
  EXPECT_EQ(Row(2).substr(0, 53), "Enter the password for this maze? (10 Chars Max): pw ");
  EXPECT_EQ(Row(3).substr(0, 16), "Saving maze # 3 ");
  EXPECT_EQ(Row(4).substr(0, 29), "Abort and Exit to DOS? (Y/n) ");
}

TEST_F(EditorRun, NameAndPasswordAreAskedUntilValid) {
  Script s;
  s.Press(Plain(13));
  s.Line("").Line(std::string(31, 'n')).Line(std::string(30, 'n'));
  // Empty, too long, and a character that no key can shift into a byte.
  s.Line("").Line("elevenchars").Line("\xff").Line("ok").Type("Y");
  ASSERT_TRUE(Run(s));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({std::string(30, 'N')}));
  EXPECT_TRUE(SameBytes(File("1.MAZ"), ExpectedMaze{}.RoomFile(kKey, "OK        ")));
  // Each refused name cleared the screen; the passwords were asked below.
  EXPECT_EQ(Row(1).substr(0, 47), "What is the name of this maze? (30 Chars Max): ");
  EXPECT_EQ(Row(2).substr(0, 51), "Enter the password for this maze? (10 Chars Max):  ");
  EXPECT_EQ(Row(3).substr(0, 62), "Enter the password for this maze? (10 Chars Max): elevenchars ");
  EXPECT_EQ(Row(5).substr(0, 54), "That password holds a character that cannot be stored.");
  EXPECT_EQ(Row(6).substr(0, 53), "Enter the password for this maze? (10 Chars Max): ok ");
}

TEST_F(EditorRun, BackspaceEditsTheLineBeingTyped) {
  Script s;
  s.Press(Plain(13))
      .Type("mazx")
      .Press(Plain(8))
      .Line("e")
      .Type("pq")
      .Press(Plain(8))
      .Line("w")
      .Type("Y");
  ASSERT_TRUE(Run(s));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"MAZE"}));
  EXPECT_TRUE(SameBytes(File("1.MAZ"), ExpectedMaze{}.RoomFile(kKey, "PW        ")));
  EXPECT_EQ(Row(1).substr(47, 6), "maze  ");
}

TEST_F(EditorRun, AnswerNAfterASaveGoesBackToTheGridAndTheNextSaveRewritesIt) {
  Script s;
  s.Right().Type("P").To(10).Type("S").Save("first", "pw", 'n');
  ASSERT_FALSE(Run(s));
  // The grid is back as it was before ENTER.
  EXPECT_EQ(screen.CharAt(2, 3), ' ');
  EXPECT_EQ(RoomChar(10), editor::kFace);
  EXPECT_EQ(Row(24).substr(0, 9), "Room: 10 ");
  ASSERT_TRUE(Continue(Script{}.From(10).To(20).Type("E").Save("second", "pw2")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"SECOND"}));
  ExpectedMaze want;
  want.Passage(1, 2);
  want.t.StartRoom = 10;
  want.t.EndRoom = 20;
  EXPECT_TRUE(SameBytes(File("1.MAZ"), want.RoomFile(kKey, "PW2       ")));
}

TEST_F(EditorRun, AFullDiskEndsTheRunAndLeavesTheFilesAsTheyWere) {
  const std::string list = MazeList({"KEEP ME"});
  const std::string rooms = ExpectedMaze{}.Passage(1, 2).RoomFile(7, "X         ");
  PutFile("MAZES.DAT", list);
  PutFile("1.MAZ", rooms);
  platform::SetWriteFault([](const std::string&) { return ENOSPC; });
  Script s;
  s.Right().Save("new", "pw");
  EXPECT_THROW(Run(s), platform::FileError);
  platform::SetWriteFault(nullptr);
  EXPECT_EQ(File("MAZES.DAT"), list);
  EXPECT_TRUE(SameBytes(File("1.MAZ"), rooms));
  EXPECT_TRUE(SameBytes(File("2.MAZ"), "<missing>"));
}

TEST_F(EditorRun, AListThatCannotBeWrittenLeavesTheRoomFilesAsTheyWere) {
  // A new maze: no room file is left behind for a maze the list lacks.
  PutFile("MAZES.DAT", MazeList({"ONE"}));
  const std::string rooms = ExpectedMaze{}.RoomFile(9, "ONE       ");
  PutFile("1.MAZ", rooms);
  platform::SetWriteFault(
      [](const std::string& path) { return path.ends_with("MAZES.DAT") ? EACCES : 0; });
  EXPECT_THROW(Run(Script{}.Right().Save("two", "pw")), platform::FileError);
  EXPECT_EQ(File("2.MAZ"), "<missing>");
  // A loaded maze: its room file keeps its old rooms.
  EXPECT_THROW(Run(Script{}
                       .Press(Extended(platform::scan::kAltL))
                       .Line("1")
                       .Line("one")
                       .Right()
                       .Save("one", "pw")),
               platform::FileError);
  platform::SetWriteFault(nullptr);
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"ONE"}));
  EXPECT_TRUE(SameBytes(File("1.MAZ"), rooms));
}

}  // namespace
}  // namespace editor_test
