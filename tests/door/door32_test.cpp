// DOOR32.SYS as BBSes write it, well and badly: detection by name and by
// content, the fields and the defaults for missing or silly ones; and the
// line splitting the configuration and classic drop files share; and the
// start-up a DOOR32.SYS or the command line's options lead to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "door/drop_file.h"
#include "door_fixture.h"
#include "machine/caller_links.h"
#include "machine/errors.h"

namespace door_test {
namespace {

using door::CommType;

// The ending goes after every entry, the last one included, so an empty list gives an empty string
// and not a blank line.
std::string Lines(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// A well-formed file for a telnet caller on descriptor 5.
std::vector<std::string> Good() {
  return {"2", "5", "38400", "Some BBS 1.0", "12", "Joe Real", "JOE CALLER", "20", "60", "1", "3"};
}

// Keys are line numbers counted from 1, as a reader of the file counts them: {9, "12"} replaces
// element 8, the time left. There is no bounds check, so a key must lie between 1 and the 11 lines
// of Good().
std::vector<std::string> With(std::map<int, std::string> changes) {
  std::vector<std::string> l = Good();
  for (const auto& [line, value] : changes) l[static_cast<size_t>(line - 1)] = value;
  return l;
}
// Spells out the map so that the call picks the overload above instead of this one again.
std::vector<std::string> With(int line, const std::string& value) {
  return With(std::map<int, std::string>{{line, value}});
}

TEST(DropFileText, LinesEndWithCrLfOrLfAndTheLastNeedsNoEnding) {
  EXPECT_EQ(door::SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  // A blank line counts as an entry, but nothing follows the final ending: two endings give two
  // entries, not three.
  EXPECT_EQ(door::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(door::SplitLines("").empty());
  // A CR inside a line stays: only a line's ending loses it.
  EXPECT_EQ(door::SplitLines("a\rb\r\n"), (std::vector<std::string>{"a\rb"}));

  // Configuration entries count from 0, and an entry the text does not reach reads as empty, so
  // callers may index past the two lines given here.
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
  // Only the last part of the path is compared, so a directory with the right name does not count.
  EXPECT_FALSE(door::IsDoor32Name("/bbs/door32.sys/DROP.TXT"));
  // The whole file name has to match, not just its ending.
  EXPECT_FALSE(door::IsDoor32Name("XDOOR32.SYS"));

  EXPECT_TRUE(door::LooksLikeDoor32(Lines(Good())));
  EXPECT_TRUE(door::LooksLikeDoor32(Lines(Good(), "\n") + "\n\n"));  // trailing blank lines
  // Content detection is stricter than parsing: a first line of 3 is refused here, while
  // ParseDoor32 accepts such a file and leaves the comm type unset with a note.
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(With(1, "3"))));
  EXPECT_FALSE(door::LooksLikeDoor32(Lines(With(1, "JOE CALLER"))));
  std::vector<std::string> twelve = Good();
  // Blank lines at the end are forgiven, but a twelfth line with text in it means some other
  // format.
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
  // The allowance is the smaller of the time left and 35 minutes: 60 gives 35, while 10 in the
  // table below gives 10.
  EXPECT_EQ(door::RemoteAllowance(d), 35);
  EXPECT_TRUE(door::WantsColour(d));
}

TEST(Door32, BadFieldsGetSoundDefaultsAndANote) {
  // One row per damaged or unusual field. Rows that change one line of Good() also check that the
  // other fields keep their values, so a bad field cannot upset its neighbours.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Empty when the first line is missing or names no known type. No default is put in its place,
    // unlike the node, which falls back to 1.
    std::optional<CommType> comm;
    int handle;
    std::string name;
    int allowance;
    bool colour;
    int node;
    // Whether a note is expected. A value that is valid but limited, such as 32699 minutes, gets
    // none; a value that had to be replaced, such as 0 minutes, does.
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
    // The "empty file" row has no lines at all, so the parser gets an empty string and must still
    // fill every field.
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
  // The length is passed because the field ends in a NUL: without it the string would stop after
  // five bytes and the NUL would go untested. Emulation is the field used since a bad value there
  // is sure to leave a note.
  door::Door32 d = door::ParseDoor32(Lines(With(10, std::string("\x1b[2J\xff\x00", 6))));
  // Without a note the loop below would pass having checked nothing.
  ASSERT_FALSE(d.notes.empty());
  for (const std::string& note : d.notes) {
    for (unsigned char c : note) EXPECT_TRUE(c >= 32 && c < 127) << note;
  }
}

// Start-up with a DOOR32.SYS: the line asked for, and what the session takes.
class Door32StartUp : public DoorTest {
 protected:
  // The fourth line of door.cfg names the drop file, so the same name goes into the configuration
  // and onto the file. Both paths are relative and land in the fixture's temporary directory.
  void WriteDoorFiles(const std::vector<std::string>& door32, const char* name = "door32.sys") {
    WriteFile("door.cfg", std::string("My BBS\r\nx\r\nx\r\n") + name + "\r\n38400\r\n");
    WriteFile(name, Lines(door32));
  }
  // Hands out a fake line that already holds the usual answers.
  void CallerAnswers() {
    // Stands in for the real opening of a line: it records what start-up asked for and hands back
    // a fake. A test can then tell from `requests` both that a line was wanted and which kind.
    s.OpenLink = [this](const door::LineRequest& r) {
      requests.push_back(r);
      auto l = std::make_unique<TimedLine>(clock);
      // The keys are ready at once, so start-up does not wait for them. The last one, n, answers
      // the question about instructions.
      l->Type("\rxn");
      // Ownership leaves with the return, so the plain pointer is taken first; it is good only as
      // long as the returned line lives.
      line = l.get();
      return std::unique_ptr<machine::CallerLine>(std::move(l));
    };
  }
  // Runs the start-up; the number of the error that ended it, or 0.
  int Start(door::DoorOptions options = {.Argument = "door.cfg"}) {
    // Only a FileError is turned into a number. An exception of another type passes through and
    // fails the test.
    try {
      door::StartSession(s, options);
    } catch (const machine::FileError& e) {
      return e.number;
    }
    return 0;
  }

  // Fresh() does not clear this, so a test that loops over cases has to do it.
  std::vector<door::LineRequest> requests;
};

TEST_F(Door32StartUp, TheLineAndTheSessionComeFromItsFields) {
  using Kind = door::LineRequest::Kind;
  // The kind of line depends on both the option given and the comm type: Stdio and Connect settle
  // it by themselves, while FromDropFile takes telnet or serial from the file.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    door::CallerLink link;
    Kind kind;
    int fd;
    // The speed shown is the file's baud field, except that a baud of 0 gives the word Telnet.
    std::string allowance, connect;
    bool ansi;
  };
  const Case cases[] = {
      {"telnet socket", Good(), door::CallerLink::FromDropFile, Kind::TelnetSocket, 5, "35",
       "38400", true},
      {"serial descriptor", With(1, "1"), door::CallerLink::FromDropFile, Kind::SerialDescriptor, 5,
       "35", "38400", true},
      {"standard I/O, comm type 0", With(1, "0"), door::CallerLink::Stdio, Kind::Stdio, -1, "35",
       "38400", true},
      {"connect-back, handle -1", With(2, "-1"), door::CallerLink::Connect, Kind::Connect, -1, "35",
       "38400", true},
      {"little time, plain, no baud", With({{3, "0"}, {9, "12"}, {10, "0"}}),
       door::CallerLink::FromDropFile, Kind::TelnetSocket, 5, "12", "Telnet", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh() replaces the session and empties the directory, so the files and the OpenLink hook
    // have to be set after it.
    Fresh();
    requests.clear();
    WriteDoorFiles(c.lines);
    CallerAnswers();
    ASSERT_EQ(Start({.Argument = "door.cfg", .Link = c.link, .ConnectPort = 2323}), 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, c.kind);
    // Standard I/O and connect-back use no descriptor from the file, so the -1 in their rows is
    // never compared.
    if (c.kind != Kind::Stdio && c.kind != Kind::Connect) {
      EXPECT_EQ(requests[0].fd, c.fd);
    }
    if (c.kind == Kind::Connect) {
      // The options name only a port; the connect-back goes to the local machine.
      EXPECT_EQ(requests[0].host, "127.0.0.1");
      EXPECT_EQ(requests[0].port, 2323);
    }
    EXPECT_FALSE(s.start.LocalMode);
    EXPECT_TRUE(s.start.Door32);
    EXPECT_EQ(s.start.Node, 3);
    EXPECT_EQ(s.PlayerName, "JOE CALLER");
    // The status line shows the allowance less the door's own last minute.
    EXPECT_EQ(std::stoi(StatusMinutes()), std::stoi(c.allowance) - 1);
    EXPECT_EQ(s.start.ConnectSpeed, c.connect);
    EXPECT_EQ(s.caller.AnsiMode, c.ansi);
    EXPECT_TRUE(s.caller.SendLineFeed);
    EXPECT_TRUE(s.PortOpen);
    // The n after the prompt is the caller's own key echoed back, which shows that start-up both
    // read from and wrote to the line it was handed.
    EXPECT_NE(line->sent.find("Would you like instructions? (y/N) n"), std::string::npos);
  }
}

TEST_F(Door32StartUp, KnownByContentUnderAnotherName) {
  // DROP.TXT fails the name test, so only the content can mark this file as a DOOR32.SYS.
  WriteDoorFiles(Good(), "DROP.TXT");
  CallerAnswers();
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(s.start.Door32);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, door::LineRequest::Kind::TelnetSocket);
}

TEST_F(Door32StartUp, CommTypeZeroWithoutAnOptionIsALocalCall) {
  WriteDoorFiles(With(1, "0"));
  // The hook is set although no line should be opened: a wrong request would then show up in
  // `requests`. The same answers are typed at the console, where a local call reads them.
  CallerAnswers();
  console.Type("\rxn");
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(s.start.LocalMode);
  // A remote caller with the same 60 minutes would see 34 here; the 35-minute limit does not apply
  // to a local call.
  EXPECT_EQ(StatusMinutes(), " 59 ");
  EXPECT_EQ(s.start.ConnectSpeed, "Local");
}

TEST_F(Door32StartUp, WhatNothingCanGoOnWithEndsTheStartClearly) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* name;
    int number;
  };
  // Two kinds of failure: a telnet caller without a usable handle is a missing device, while a
  // file lacking a comm type or a caller name counts as ending too soon. In the two-line file the
  // type and handle are good, and it is the name that is missing.
  const Case cases[] = {
      {"no handle and no option", With(2, "-1"), "door32.sys", machine::err::kDeviceUnavailable},
      {"a handle that is no number", With(2, "x"), "door32.sys", machine::err::kDeviceUnavailable},
      {"no comm type", With(1, "9"), "DOOR32.SYS", machine::err::kPastEnd},
      {"no caller name", With({{6, ""}, {7, ""}}), "door32.sys", machine::err::kPastEnd},
      {"two lines", {"2", "5"}, "door32.sys", machine::err::kPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    requests.clear();
    WriteDoorFiles(c.lines, c.name);
    CallerAnswers();
    const int number = Start();
    EXPECT_EQ(number, c.number);
    // The start has to fail before a line is asked for, even though the hook would have supplied
    // one.
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(s.StartFailure.empty()) << "main says why on standard error";
    // A nameless remote caller never becomes SYSOP.
    EXPECT_NE(s.PlayerName, "SYSOP");
  }
}

TEST_F(Door32StartUp, ALineThatCannotBeHadIsADeviceErrorWithItsReasonForStandardError) {
  WriteDoorFiles(Good());
  // The return type is written out because a body that only throws would be deduced as void, which
  // does not fit the hook.
  s.OpenLink = [](const door::LineRequest&) -> std::unique_ptr<machine::CallerLine> {
    throw machine::FileError(machine::err::kDeviceUnavailable, "descriptor 5 is not open");
  };
  // Start() is not used here since it keeps only the number, and this test needs the location.
  try {
    door::StartSession(s, {.Argument = "door.cfg"});
    FAIL() << "the start went on";
  } catch (const machine::FileError& e) {
    // The error was thrown with just a number and a text, so it is start-up that adds the location
    // on the way out.
    EXPECT_EQ(e.location, door::where::kSerialPort);
  }
  EXPECT_NE(s.StartFailure.find("descriptor 5 is not open"), std::string::npos) << s.StartFailure;
}

TEST_F(Door32StartUp, AUtf8CallerGetsUtf8WhateverTheLine) {
  struct Case {
    const char* drop;
    bool door32;
  };
  // One row per format of drop file, as each takes its own way through start-up but must end with
  // the same translation on the line.
  for (const Case& c : {Case{"door32.sys", true}, Case{"DROP.TXT", false}}) {
    SCOPED_TRACE(c.drop);
    Fresh();
    requests.clear();
    door::DoorOptions options{.Argument = "door.cfg", .Utf8Caller = true};
    if (c.door32) {
      WriteDoorFiles(Good());
    } else {
      WriteFile("door.cfg", "My BBS\r\nx\r\nx\r\nDROP.TXT\r\n38400\r\n");
      // These are entries 1 to 6, and the loop adds empty ones up to 29.
      std::string drop = "JOE\r\n0\r\n\r\n\r\n60\r\nCOLOR\r\n";
      for (int i = 7; i <= 29; ++i) drop += "\r\n";
      WriteFile("DROP.TXT", drop);
      options.Link = door::CallerLink::Stdio;
    }
    CallerAnswers();
    ASSERT_EQ(Start(options), 0);
    ASSERT_EQ(requests.size(), 1u);
    // Start-up has already sent its own output, so only what follows this point is compared.
    const size_t before = line->sent.size();
    // Written through the session's line, not the fake one: the fake sits underneath and receives
    // what the translation produces, three bytes for this one.
    s.line->Write("\xdb");
    EXPECT_EQ(line->sent.substr(before), "\xe2\x96\x88");  // U+2588 FULL BLOCK
  }
}

}  // namespace
}  // namespace door_test
