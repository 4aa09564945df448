// Inputs the fuzz targets found to break the door's file parsers, kept so
// the faults stay mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drop_file.h"

namespace {

// A line ending of CR CR LF (a file converted to DOS endings twice) left a
// CR on the entry: "COLOR\r" is no colour mode, "/dev/ttyS1\r" no port.
TEST(FuzzRegressions, NoLineKeepsTheCrsOfItsEnding) {
  EXPECT_EQ(door::SplitLines("a\r\r\nb\r\r\r\n\r\r"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(door::ParseDropFile("ARTHUR\r\r\n0\r\r\n")[1], "ARTHUR");
  EXPECT_EQ(door::ParseDoorConfig("BBS\r\r\n")[0], "BBS");
  door::Door32 d = door::ParseDoor32(
      "2\r\r\n7\r\r\n38400\r\r\nBBS\r\r\n1\r\r\nArthur\r\r\nART\r\r\n1\r\r\n45\r\r\n1\r\r\n3\r\r"
      "\n");
  EXPECT_EQ(d.handle, 7);
  EXPECT_EQ(d.caller_name, "ART");
  EXPECT_EQ(d.node, 3);
}

}  // namespace
