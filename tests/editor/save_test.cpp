// Saving the grid: the maze list and the room file byte for byte, the name
// and password prompts, and what a failing disk leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "editor/grid.h"
#include "editor_fixture.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "tests/support/write_fault.h"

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

// Texts that the next step clears reach the terminal and stay there for the
// hold before that step comes.
TEST_F(EditorRun, DialogueTextsReachTheTerminalAndStayAMoment) {
  editor.hold_ms = 700;
  RecordFrames();
  Script s;
  s.Type("SE").Save("one", "pw", 'N').Press(Extended(term::scan::kAltL)).Line("1").Line("pw");
  EXPECT_FALSE(Run(s));
  auto held = [&](size_t i) {
    return (i + 1 < frames.size() ? frames[i + 1].at : clock.now_) - frames[i].at;
  };
  const size_t done = FrameWith(24, "Working...  Done... ");
  ASSERT_LT(done, frames.size());
  EXPECT_GE(held(done), 0.7);
  const size_t accepted = FrameWith(7, "Password Accepted.", done);
  ASSERT_LT(accepted, frames.size());
  EXPECT_EQ(frames[accepted].rows[7].substr(0, 16), "Loading maze #1 ");
  EXPECT_GE(held(accepted), 0.7);
}

// A save that fails keeps the files as they were, says why and brings the
// grid back with its passages, so the author can make room and save again.
TEST_F(EditorRun, AFailedSaveShowsWhyAndGoesBackToTheGrid) {
  const std::string list = MazeList({"KEEP ME"});
  const std::string rooms = ExpectedMaze{}.Passage(1, 2).RoomFile(7, "X         ");
  PutFile("MAZES.DAT", list);
  PutFile("1.MAZ", rooms);
  std::string failure_page;
  console.on_present = [&](const term::Screen&) {
    if (Row(3).starts_with("The maze could not be saved: ")) failure_page = RowsText(3, 10);
  };
  test_support::SetWriteFault([](const std::string&) { return ENOSPC; });
  Script s;
  s.Type("S").Right().Save("new", "pw", ' ');  // the last key leaves the failure page
  EXPECT_FALSE(Run(s));
  EXPECT_EQ(File("MAZES.DAT"), list);
  EXPECT_TRUE(SameBytes(File("1.MAZ"), rooms));
  EXPECT_EQ(File("2.MAZ"), "<missing>");
  EXPECT_NE(failure_page.find("The maze could not be saved: "), std::string::npos) << failure_page;
  EXPECT_NE(failure_page.find("No space left on device"), std::string::npos) << failure_page;
  EXPECT_NE(failure_page.find("The maze files were left as they were."), std::string::npos);
  // Back on the grid, passage and all, and the next save goes through.
  EXPECT_EQ(At(editor::WallCell(editor::PosOfRoom(1), editor::Side::East)), ' ');
  EXPECT_EQ(RoomChar(2), 2);
  EXPECT_EQ(Row(24).substr(0, 8), "Room: 2 ");
  EXPECT_EQ(editor.rooms.StartRoom, 0);  // nothing was saved: S still places the start
  test_support::SetWriteFault(nullptr);
  EXPECT_TRUE(Continue(Script{}.Save("new", "pw")));
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"KEEP ME", "NEW"}));
  ExpectedMaze want;
  want.Passage(1, 2).t.StartRoom = 1;
  EXPECT_TRUE(SameBytes(File("2.MAZ"), want.RoomFile(kKey, "PW        ")));
}

TEST_F(EditorRun, AListThatCannotBeWrittenLeavesTheRoomFilesAsTheyWere) {
  // A new maze: no room file is left behind for a maze the list lacks.
  PutFile("MAZES.DAT", MazeList({"ONE"}));
  const std::string rooms = ExpectedMaze{}.RoomFile(9, "ONE       ");
  PutFile("1.MAZ", rooms);
  test_support::SetWriteFault(
      [](const std::string& path) { return path.ends_with("MAZES.DAT") ? EACCES : 0; });
  EXPECT_FALSE(Run(Script{}.Right().Save("two", "pw", ' ')));
  EXPECT_EQ(File("2.MAZ"), "<missing>");
  // A loaded maze: its room file keeps its old rooms.
  EXPECT_FALSE(Run(Script{}
                       .Press(Extended(term::scan::kAltL))
                       .Line("1")
                       .Line("one")
                       .Right()
                       .Save("one", "pw", ' ')));
  test_support::SetWriteFault(nullptr);
  EXPECT_EQ(File("MAZES.DAT"), MazeList({"ONE"}));
  EXPECT_TRUE(SameBytes(File("1.MAZ"), rooms));
}

// What cannot be written is found before the name is asked for.
TEST_F(EditorRun, FilesThatCannotBeWrittenAreFoundBeforeTheName) {
  const std::filesystem::path list = dir / "MAZES.DAT";
  const std::filesystem::path room_file = dir / "1.MAZ";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"the room file is a directory", [&] { std::filesystem::create_directory(room_file); }},
      {"the list is a link to nothing",
       [&] { std::filesystem::create_symlink("gone/MAZES.DAT", list); }},
  };
  std::string page;
  console.on_present = [&](const term::Screen&) {
    if (Row(1).starts_with("The maze could not be saved: ")) page = RowsText(1, 10);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    page.clear();
    EXPECT_FALSE(Run(Script{}.Right().Press(Plain(13)).Type(" ")));
    EXPECT_NE(page.find("The maze files were left as they were. "
                        "Press any key to go back to the maze."),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("What is the name"), std::string::npos);
    // The key in the script left the page: the grid is back.
    EXPECT_EQ(At(editor::WallCell(editor::PosOfRoom(1), editor::Side::East)), ' ');
    EXPECT_TRUE(std::filesystem::is_symlink(list) || !std::filesystem::exists(list));
    std::filesystem::remove(list);
    std::filesystem::remove_all(room_file);
  }
}

}  // namespace
}  // namespace editor_test
