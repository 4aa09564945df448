// The game's side of a room file: loading it into the RoomTable, and the
// sysop's rewrite of the rooms at the end of a game.
#include <gtest/gtest.h>

#include "machine/errors.h"
#include "maze_bytes.h"
#include "mazefile/maze_files.h"

namespace {

using maze_test::At;
using maze_test::Le16;
using maze_test::ReadLe16;

// Maze 4: a passage 40 <-> 41, a hole up from 5 to 300, a Troll in 41, a
// chest of plate armour in 300, a reserved value the game must keep, start
// 5 and goal 41; then the damaged rooms 100 to 105.
std::string SampleRoomFile() {
  mazefile::RoomTable t;
  t.EastRoom[40] = 41;
  t.WestRoom[41] = 40;
  t.UpRoom[5] = 300;
  t.DownRoom[300] = 5;
  t.Contents[41] = 2;    // a Troll
  t.Contents[300] = -5;  // a chest of plate armour
  t.Reserved[300] = 77;
  t.Contents[429] = 10;  // a Hole to No-Where in the last room
  t.NorthRoom[100] = 430;
  t.SouthRoom[101] = -1;
  t.UpRoom[102] = 32767;
  t.Contents[103] = 11;
  t.Contents[104] = -6;
  t.StartRoom = 5;
  t.EndRoom = 41;
  return test_support::RoomFileBytes(t, 12);
}

class MazeLoad : public maze_test::DataDir {
 protected:
  mazefile::RoomTable Load(int n) {
    mazefile::RoomTable t;
    t.Contents[0] = 99;  // whatever was there before must go
    mazefile::LoadMaze(
        n, t, [this] { ++dots; }, dir.string());
    return t;
  }
  int dots = 0;
};

TEST_F(MazeLoad, ReadsTheLinksContentsAndHeaderWithTenDots) {
  Put("4.MAZ", SampleRoomFile());
  mazefile::RoomTable t = Load(4);
  EXPECT_EQ(dots, 10);
  EXPECT_EQ(t.EastRoom[40], 41);
  EXPECT_EQ(t.WestRoom[41], 40);
  EXPECT_EQ(t.UpRoom[5], 300);
  EXPECT_EQ(t.DownRoom[300], 5);
  EXPECT_EQ(t.Contents[41], 2);
  EXPECT_EQ(t.Contents[300], -5);
  EXPECT_EQ(t.Reserved[300], 77);
  EXPECT_EQ(t.Contents[429], 10);
  EXPECT_EQ(t.StartRoom, 5);
  EXPECT_EQ(t.EndRoom, 41);
  for (const auto* field : {&t.NorthRoom, &t.SouthRoom, &t.EastRoom, &t.WestRoom, &t.UpRoom,
                            &t.DownRoom, &t.Contents, &t.Reserved}) {
    EXPECT_EQ((*field)[0], 0) << "room 0 is the absence of a room";
  }
}

TEST_F(MazeLoad, ImpossibleValuesReadAsWallsAndEmptyRooms) {
  Put("4.MAZ", SampleRoomFile());
  mazefile::RoomTable t = Load(4);
  EXPECT_EQ(t.NorthRoom[100], 0);
  EXPECT_EQ(t.SouthRoom[101], 0);
  EXPECT_EQ(t.UpRoom[102], 0);
  EXPECT_EQ(t.Contents[103], 0);
  EXPECT_EQ(t.Contents[104], 0);

  std::string f = SampleRoomFile();
  Le16(f, At(430, 0), 430);
  Le16(f, At(430, 1), -7);
  Put("4.MAZ", f);
  t = Load(4);
  EXPECT_EQ(t.StartRoom, 0);
  EXPECT_EQ(t.EndRoom, 0);
}

TEST_F(MazeLoad, MissingOrShortRoomFileIsAnErrorAndCreatesNothing) {
  try {
    Load(2);
    FAIL() << "no error for a missing room file";
  } catch (const machine::FileError& e) {
    EXPECT_EQ(e.number, machine::err::kFileNotFound);
  }
  EXPECT_FALSE(Exists("2.MAZ"));
  EXPECT_FALSE(mazefile::RoomFileComplete(2, dir.string()));

  std::string f = SampleRoomFile();
  f.resize(f.size() - 1);
  Put("3.MAZ", f);
  EXPECT_THROW(Load(3), machine::FileError);
  EXPECT_EQ(Get("3.MAZ"), f);
  EXPECT_FALSE(mazefile::RoomFileComplete(3, dir.string()));

  Put("4.MAZ", SampleRoomFile());
  EXPECT_TRUE(mazefile::RoomFileComplete(4, dir.string()));
}

TEST_F(MazeLoad, SaveRewritesTheRoomsAndKeepsTheHeaderByteForByte) {
  std::string original = SampleRoomFile();
  // The editor's header bytes, password included, and a stray tail.
  for (size_t i = 6; i < 16; ++i) original[At(430, 0) + i] = static_cast<char>(200 + i);
  original += "tail";
  Put("4.MAZ", original);
  const mazefile::RoomTable loaded = Load(4);
  mazefile::RoomTable t = loaded;
  t.Contents[41] = 0;   // the Troll killed
  t.Contents[300] = 0;  // the chest opened
  t.StartRoom = 9;      // never written by the game
  EXPECT_TRUE(mazefile::SaveMazeState("4.MAZ", t, loaded, dir.string()));

  std::string saved = Get("4.MAZ");
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_EQ(ReadLe16(saved, At(41, 6)), 0);
  EXPECT_EQ(ReadLe16(saved, At(300, 6)), 0);
  EXPECT_EQ(ReadLe16(saved, At(300, 7)), 77) << "Reserved written back as loaded";
  EXPECT_EQ(ReadLe16(saved, At(40, 2)), 41);
  EXPECT_EQ(saved.substr(At(430, 0)), original.substr(At(430, 0)));
  // Everything but the two changed occupants is as it was.
  std::string expected = original;
  Le16(expected, At(41, 6), 0);
  Le16(expected, At(300, 6), 0);
  for (int r : {100, 101, 102, 103, 104}) {  // the damaged values read as 0 and are saved so
    for (int slot = 0; slot < 7; ++slot) Le16(expected, At(r, slot), 0);
  }
  EXPECT_EQ(saved, expected);
}

TEST_F(MazeLoad, SaveOfAVanishedRoomFileIsAnError) {
  mazefile::RoomTable t;
  EXPECT_THROW(mazefile::SaveMazeState("6.MAZ", t, t, dir.string()), machine::FileError);
  EXPECT_FALSE(Exists("6.MAZ"));
}

// The sysop edits a maze while a local game plays it. The editor's save
// wins: the game's occupants belong to passages that are gone, and its
// rooms over the editor's header would make a maze nobody drew.
TEST_F(MazeLoad, SaveAfterTheEditorSavedTheMazeAgainWritesNothing) {
  Put("4.MAZ", SampleRoomFile());
  const mazefile::RoomTable loaded = Load(4);
  mazefile::RoomTable played = loaded;
  played.Contents[41] = 0;

  std::string edited = SampleRoomFile();
  Le16(edited, At(40, 2), 0);    // a passage walled up
  Le16(edited, At(430, 0), 7);   // a new start room
  Le16(edited, At(430, 2), 99);  // the new password key
  Put("4.MAZ", edited);
  EXPECT_FALSE(mazefile::SaveMazeState("4.MAZ", played, loaded, dir.string()));
  EXPECT_EQ(Get("4.MAZ"), edited);

  Put("4.MAZ", SampleRoomFile().substr(0, 6000));
  EXPECT_FALSE(mazefile::SaveMazeState("4.MAZ", played, loaded, dir.string())) << "cut short";
}

// Two games' saves of one maze: each writes what its own play changed, and
// the other's changes stay.
TEST_F(MazeLoad, SaveKeepsWhatAnotherGameSavedMeanwhile) {
  Put("4.MAZ", SampleRoomFile());
  const mazefile::RoomTable loaded = Load(4);
  mazefile::RoomTable first = loaded, second = loaded;
  first.Contents[41] = 0;    // one game kills the Troll
  second.Contents[300] = 0;  // the other opens the chest
  ASSERT_TRUE(mazefile::SaveMazeState("4.MAZ", first, loaded, dir.string()));
  ASSERT_TRUE(mazefile::SaveMazeState("4.MAZ", second, loaded, dir.string()));
  std::string saved = Get("4.MAZ");
  EXPECT_EQ(ReadLe16(saved, At(41, 6)), 0) << "the first game's kill kept";
  EXPECT_EQ(ReadLe16(saved, At(300, 6)), 0);
  EXPECT_EQ(ReadLe16(saved, At(429, 6)), 10);
}

}  // namespace
