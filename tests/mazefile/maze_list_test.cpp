// The maze list and room file names.
#include <gtest/gtest.h>

#include "maze_bytes.h"
#include "mazefile/maze_files.h"

namespace {

using maze_test::DataDir;

class MazeList : public DataDir {};

TEST_F(MazeList, CountsWholeRecordsOnly) {
  EXPECT_TRUE(mazefile::ReadMazeList(dir.string()).empty()) << "absent file";
  EXPECT_FALSE(Exists("MAZES.DAT")) << "reading must not create the list";

  Put("MAZES.DAT", "");
  EXPECT_TRUE(mazefile::ReadMazeList(dir.string()).empty());

  std::string list = std::string(30, 'A') + std::string(30, 'B') + std::string(30, 'C') + "DDDDD";
  ASSERT_EQ(list.size(), 95u);
  Put("MAZES.DAT", list);
  auto names = mazefile::ReadMazeList(dir.string());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], std::string(30, 'C'));
}

TEST(RoomFileName, IsTheBareNumber) {
  EXPECT_EQ(mazefile::RoomFileNameOf(7), "7.MAZ");
  EXPECT_EQ(mazefile::RoomFileNameOf(10), "10.MAZ");
}

TEST_F(MazeList, AppendedNameIsUpperCasedPaddedAndOverwritesAPartialRecord) {
  Put("MAZES.DAT", std::string(30, 'A') + "xyz");
  EXPECT_EQ(mazefile::AppendMazeName("Deep cave", dir.string()), 2);
  EXPECT_EQ(Get("MAZES.DAT"), std::string(30, 'A') + "DEEP CAVE" + std::string(21, ' '));
  EXPECT_FALSE(Exists("2.MAZ"));
}

}  // namespace
