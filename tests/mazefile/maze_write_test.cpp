// The editor's side: writing a whole maze with its shifted password, and
// reading it back.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "machine/errors.h"
#include "machine/random.h"
#include "machine/record_file.h"
#include "maze_bytes.h"
#include "mazefile/maze_files.h"
#include "tests/support/fake_random.h"
#include "tests/support/write_fault.h"

namespace {

using maze_test::At;
using maze_test::ReadLe16;

mazefile::RoomTable SampleRooms() {
  mazefile::RoomTable t;
  t.EastRoom[40] = 41;
  t.WestRoom[41] = 40;
  t.UpRoom[5] = 300;
  t.DownRoom[300] = 5;
  t.Contents[41] = 3;
  t.Contents[7] = -2;
  t.Contents[8] = 9;
  t.Reserved[41] = 55;  // the editor always writes 0
  t.StartRoom = 1;
  t.EndRoom = 429;
  return t;
}

class MazeWrite : public maze_test::DataDir {
 protected:
  ~MazeWrite() override { test_support::SetWriteFault(nullptr); }
  test_support::FakeRandom random;
};

TEST_F(MazeWrite, WritesTheWholeRoomFileAndTheListRecord) {
  Put("MAZES.DAT", std::string(30, 'A'));
  random.Push(0.5);  // K = INT(0.5 * 159) + 1 = 80
  EXPECT_EQ(mazefile::WriteMaze(0, "Troll hall", "ab", SampleRooms(), random, dir.string()), 2);

  EXPECT_EQ(Get("MAZES.DAT"), std::string(30, 'A') + "TROLL HALL" + std::string(20, ' '));
  std::string f = Get("2.MAZ");
  ASSERT_EQ(f.size(), 6880u);
  EXPECT_EQ(ReadLe16(f, At(40, 2)), 41);
  EXPECT_EQ(ReadLe16(f, At(41, 3)), 40);
  EXPECT_EQ(ReadLe16(f, At(5, 4)), 300);
  EXPECT_EQ(ReadLe16(f, At(300, 5)), 5);
  EXPECT_EQ(ReadLe16(f, At(41, 6)), 3);
  EXPECT_EQ(ReadLe16(f, At(7, 6)), -2);
  for (int r = 1; r <= 429; ++r) ASSERT_EQ(ReadLe16(f, At(r, 7)), 0) << "Reserved of room " << r;
  EXPECT_EQ(ReadLe16(f, At(430, 0)), 1);
  EXPECT_EQ(ReadLe16(f, At(430, 1)), 429);
  EXPECT_EQ(ReadLe16(f, At(430, 2)), 80);
  // "ab" is stored as "AB" and eight blanks, each plus K.
  std::string expected = {char('A' + 80), char('B' + 80)};
  expected += std::string(8, char(' ' + 80));
  EXPECT_EQ(f.substr(At(430, 3), 10), expected);
}

// The sysop keeps the maze files elsewhere and links them in: the editor's
// save and the game's save of the maze state write the files at the end of
// the links and leave the links in place.
TEST_F(MazeWrite, SavesGoThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  fs::create_directory(dir / "store");
  Put("store/MAZES.DAT", std::string(30, 'A'));
  Put("store/1.MAZ", std::string(6880, '\0'));
  fs::create_symlink("store/MAZES.DAT", dir / "MAZES.DAT");
  fs::create_symlink(dir / "store/1.MAZ", dir / "1.MAZ");
  random.Push(0.5);
  EXPECT_EQ(mazefile::WriteMaze(1, "linked", "pw", SampleRooms(), random, dir.string()), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "MAZES.DAT"));
  EXPECT_TRUE(fs::is_symlink(dir / "1.MAZ"));
  EXPECT_EQ(Get("store/MAZES.DAT"), "LINKED" + std::string(24, ' '));
  EXPECT_EQ(ReadLe16(Get("store/1.MAZ"), At(40, 2)), 41);

  mazefile::RoomTable played = SampleRooms();
  played.Contents[41] = 0;  // the monster killed
  EXPECT_TRUE(mazefile::SaveMazeState("1.MAZ", played, SampleRooms(), dir.string()));
  EXPECT_TRUE(fs::is_symlink(dir / "1.MAZ"));
  EXPECT_EQ(ReadLe16(Get("store/1.MAZ"), At(41, 6)), 0);
  EXPECT_EQ(ReadLe16(Get("store/1.MAZ"), At(430, 2)), 80);  // the header kept
}

TEST_F(MazeWrite, ReadsBackWhatWasWrittenWithTheShiftUndone) {
  random.Push(0.0);
  random.Push(0.999);
  mazefile::WriteMaze(0, "first", "Secret", SampleRooms(), random, dir.string());
  std::string first_header = Get("1.MAZ").substr(At(430, 0));
  mazefile::WriteMaze(1, "first", "Secret", SampleRooms(), random, dir.string());
  EXPECT_NE(Get("1.MAZ").substr(At(430, 0)), first_header) << "a new key at every save";

  auto maze = mazefile::ReadMaze(1, dir.string());
  ASSERT_TRUE(maze);
  EXPECT_EQ(maze->Name, "FIRST" + std::string(25, ' '));
  EXPECT_EQ(maze->Password, "SECRET    ");
  EXPECT_EQ(maze->Rooms.EastRoom[40], 41);
  EXPECT_EQ(maze->Rooms.DownRoom[300], 5);
  EXPECT_EQ(maze->Rooms.Contents[8], 9);
  EXPECT_EQ(maze->Rooms.Reserved[41], 0);
  EXPECT_EQ(maze->Rooms.StartRoom, 1);
  EXPECT_EQ(maze->Rooms.EndRoom, 429);
  EXPECT_EQ(mazefile::ReadMazeList(dir.string()).size(), 1u) << "a re-save rewrites its own record";
}

TEST_F(MazeWrite, ReadMazeOfAnUnplayableMazeIsNothing) {
  mazefile::AppendMazeName("names only", dir.string());
  EXPECT_FALSE(mazefile::ReadMaze(1, dir.string())) << "listed without a room file";
  Put("1.MAZ", std::string(6879, '\0'));
  EXPECT_FALSE(mazefile::ReadMaze(1, dir.string())) << "short room file";
  Put("2.MAZ", std::string(6880, '\0'));
  EXPECT_FALSE(mazefile::ReadMaze(2, dir.string())) << "room file of an unlisted maze";
}

TEST(PasswordKey, KeepsEveryShiftedByteWithinOneByte) {
  struct Case {
    std::string password;
    double rnd;
    int key;
  } cases[] = {
      {"zz", 0.999, 159},                           // upper-cased to "ZZ" (90): the full range
      {"~", 0.999, 255 - 126},                      // 126 + K must stay below 256
      {"\xC8", 0.0, 1},                             // 200: K in 1..55
      {"\xC8", 0.999, 55},     {"\xFE", 0.999, 1},  // only K = 1 fits
  };
  for (const Case& c : cases) {
    test_support::FakeRandom random;
    random.Push(c.rnd);
    EXPECT_EQ(mazefile::DrawPasswordKey(c.password, random), c.key) << c.password;
  }
  test_support::FakeRandom random;
  EXPECT_THROW(mazefile::DrawPasswordKey("A\xFF", random), std::invalid_argument);
}

TEST_F(MazeWrite, AFailedWriteLeavesBothFilesAsTheyWere) {
  random.fallback = 0.25;
  mazefile::WriteMaze(0, "old", "pw", SampleRooms(), random, dir.string());
  std::string old_list = Get("MAZES.DAT"), old_rooms = Get("1.MAZ");
  mazefile::RoomTable changed = SampleRooms();
  changed.Contents[41] = 0;

  struct Fault {
    const char* what;
    const char* file_end;  // the file whose write fails
    int errno_value;
  };
  const Fault faults[] = {
      {"the room file", ".MAZ", ENOSPC},
      // The list failing after the rooms: the old room file is put back,
      // and a new maze's room file is taken away again.
      {"the list after the rooms", "MAZES.DAT", EACCES},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    test_support::SetWriteFault(
        [&f](const std::string& path) { return path.ends_with(f.file_end) ? f.errno_value : 0; });
    EXPECT_THROW(mazefile::WriteMaze(1, "new", "pw", changed, random, dir.string()),
                 machine::FileError);
    EXPECT_EQ(Get("MAZES.DAT"), old_list);
    EXPECT_EQ(Get("1.MAZ"), old_rooms);
    EXPECT_THROW(mazefile::WriteMaze(0, "new", "pw", changed, random, dir.string()),
                 machine::FileError);
    EXPECT_FALSE(Exists("2.MAZ"));
    EXPECT_EQ(Get("MAZES.DAT"), old_list);
  }

  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_TRUE(entry.path().filename() == "MAZES.DAT" || entry.path().filename() == "1.MAZ" ||
                entry.path().filename() == "VORREL.LCK")
        << "left behind: " << entry.path();
  }
}

TEST_F(MazeWrite, RefusedSavesWriteNothing) {
  EXPECT_THROW(mazefile::WriteMaze(3, "gap", "pw", SampleRooms(), random, dir.string()),
               std::invalid_argument);
  EXPECT_THROW(mazefile::WriteMaze(0, "bad", "\xFF", SampleRooms(), random, dir.string()),
               std::invalid_argument);
  EXPECT_FALSE(Exists("MAZES.DAT"));
  EXPECT_FALSE(Exists("1.MAZ"));
  EXPECT_FALSE(Exists("3.MAZ"));
}

}  // namespace
