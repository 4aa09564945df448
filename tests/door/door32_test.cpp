// DOOR32.SYS as BBSes write it, well and badly: detection by name and by
// content, the fields and the defaults for missing or silly ones; and the
// line splitting the configuration and classic drop files share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drop_file.h"

namespace door_test {
namespace {

using door::CommType;

std::string Lines(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// A well-formed file for a telnet caller on descriptor 5.
std::vector<std::string> Good() {
  return {"2", "5", "38400", "Some BBS 1.0", "12", "Joe Real", "JOE CALLER", "20", "60", "1", "3"};
}

std::vector<std::string> With(int line, const std::string& value) {
  std::vector<std::string> l = Good();
  l[static_cast<size_t>(line - 1)] = value;
  return l;
}

TEST(DropFileText, LinesEndWithCrLfOrLfAndTheLastNeedsNoEnding) {
  EXPECT_EQ(door::SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(door::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(door::SplitLines("").empty());
  // A CR inside a line stays: only a line's ending loses it.
  EXPECT_EQ(door::SplitLines("a\rb\r\n"), (std::vector<std::string>{"a\rb"}));

  auto cfg = door::ParseDoorConfig("BBS\r\n2\r\n");
  EXPECT_EQ(cfg[0], "BBS");
  EXPECT_EQ(cfg[4], "");
  std::string many;
  for (int i = 1; i <= 40; ++i) many += std::to_string(i) + "\n";
  auto drop = door::ParseDropFile(many);
  EXPECT_EQ(drop[0], "");
  EXPECT_EQ(drop[1], "1");
  EXPECT_EQ(drop[35], "35");
}

TEST(Door32, KnownByNameInAnyCaseOrByItsContent) {
  EXPECT_TRUE(door::IsDoor32Name("DOOR32.SYS"));
  EXPECT_TRUE(door::IsDoor32Name("/bbs/node1/door32.sys"));
  EXPECT_TRUE(door::IsDoor32Name("Door32.Sys"));
  EXPECT_FALSE(door::IsDoor32Name("DOOR.SYS"));
  EXPECT_FALSE(door::IsDoor32Name("/bbs/door32.sys/DROP.TXT"));
  EXPECT_FALSE(door::IsDoor32Name("XDOOR32.SYS"));

  EXPECT_TRUE(door::LooksLikeDoor32(Lines(Good())));
  EXPECT_TRUE(door::LooksLikeDoor32(Lines(Good(), "\n") + "\n\n"));  // trailing blank lines
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(With(1, "3"))));
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(With(1, "JOE CALLER"))));
  std::vector<std::string> twelve = Good();
  twelve.push_back("extra");
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(twelve)));
  // A classic drop file of 35 entries never passes for one.
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(std::vector<std::string>(35, "0"))));
}

TEST(Door32, AWellFormedFileGivesEveryField) {
  door::Door32 d = door::ParseDoor32(Lines(Good()));
  EXPECT_EQ(d.comm_type, CommType::Telnet);
  EXPECT_EQ(d.handle, 5);
  EXPECT_EQ(d.baud, "38400");
  EXPECT_EQ(d.caller_name, "JOE CALLER");
  EXPECT_EQ(d.time_left, 60);
  EXPECT_EQ(d.emulation, 1);
  EXPECT_EQ(d.node, 3);
  EXPECT_TRUE(d.notes.empty()) << d.notes.front();
  EXPECT_EQ(door::RemoteAllowance(d), 35);
  EXPECT_TRUE(door::WantsColour(d));
}

TEST(Door32, BadFieldsGetSoundDefaultsAndANote) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::optional<CommType> comm;
    int handle;
    std::string name;
    int allowance;
    bool colour;
    int node;
    bool noted;
  };
  const Case cases[] = {
      {"serial", With(1, "1"), CommType::Serial, 5, "JOE CALLER", 35, true, 3, false},
      {"local, no handle", With(2, "-1"), CommType::Telnet, -1, "JOE CALLER", 35, true, 3, false},
      {"comm type 3", With(1, "3"), std::nullopt, 5, "JOE CALLER", 35, true, 3, true},
      {"handle a word", With(2, "sock"), CommType::Telnet, -1, "JOE CALLER", 35, true, 3, true},
      {"handle -7", With(2, "-7"), CommType::Telnet, -1, "JOE CALLER", 35, true, 3, true},
      {"handle past int", With(2, "99999999999"), CommType::Telnet, -1, "JOE CALLER", 35, true, 3,
       true},
      {"time left 10", With(9, "10"), CommType::Telnet, 5, "JOE CALLER", 10, true, 3, false},
      {"time left 0", With(9, "0"), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, true},
      {"time left -5", With(9, "-5"), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, true},
      {"time left 32699", With(9, "32699"), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, false},
      {"time left huge", With(9, "99999999999999999999"), CommType::Telnet, 5, "JOE CALLER", 35,
       true, 3, true},
      {"plain", With(10, "0"), CommType::Telnet, 5, "JOE CALLER", 35, false, 3, false},
      {"avatar", With(10, "2"), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, false},
      {"emulation 7", With(10, "7"), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, true},
      {"emulation empty", With(10, ""), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, true},
      {"node 0", With(11, "0"), CommType::Telnet, 5, "JOE CALLER", 35, true, 1, true},
      {"no alias", With(7, " "), CommType::Telnet, 5, "Joe Real", 35, true, 3, true},
      {"blanks around", With(2, " 5 "), CommType::Telnet, 5, "JOE CALLER", 35, true, 3, false},
      {"only two lines", {"2", "5"}, CommType::Telnet, 5, "", 35, true, 1, true},
      {"empty file", {}, std::nullopt, -1, "", 35, true, 1, true},
  };
  for (const Case& c : cases) {
    door::Door32 d = door::ParseDoor32(Lines(c.lines));
    EXPECT_EQ(d.comm_type, c.comm) << c.what;
    EXPECT_EQ(d.handle, c.handle) << c.what;
    EXPECT_EQ(d.caller_name, c.name) << c.what;
    EXPECT_EQ(door::RemoteAllowance(d), c.allowance) << c.what;
    EXPECT_EQ(door::WantsColour(d), c.colour) << c.what;
    EXPECT_EQ(d.node, c.node) << c.what;
    EXPECT_EQ(!d.notes.empty(), c.noted) << c.what;
  }
}

TEST(Door32, NotesStayPrintableWhateverTheFieldHolds) {
  door::Door32 d = door::ParseDoor32(Lines(With(10, std::string("\x1b[2J\xff\x00", 6))));
  ASSERT_FALSE(d.notes.empty());
  for (const std::string& note : d.notes) {
    for (unsigned char c : note) EXPECT_TRUE(c >= 32 && c < 127) << note;
  }
}

}  // namespace
}  // namespace door_test
