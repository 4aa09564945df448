// Start-up from the command line, the door configuration file and the drop
// file, up to the instructions question; the banner texts.
#include <gtest/gtest.h>

#include <map>

#include "door_fixture.h"
#include "machine/basic_text.h"

namespace door_test {
namespace {

// The arguments of the latest OpenLine call, plus a running count of calls. An opens of 0 proves
// that a start never touched the port.
struct PortRequest {
  std::string port;
  int speed = 0;
  bool seven_even = false;
  int opens = 0;
};

// Each test writes door.cfg and the drop file it names, queues the answers, then runs StartSession
// and inspects the session. Answers are typed ahead because StartSession blocks at its questions:
// on the fake line for a remote call, on the console for a local one.
class StartUp : public DoorTest {
 protected:
  // Drop file lines by entry; entries not given are empty.
  static std::string DropFile(std::map<int, std::string> entries, const char* eol = "\r\n",
                              int lines = 29) {
    std::string out;
    // Entry N must be line N of the file, so missing entries still get their line end. Asking
    // count first keeps the lookup from adding blank entries to the map.
    for (int i = 1; i <= lines; ++i) out += (entries.count(i) ? entries[i] : "") + eol;
    return out;
  }
  void WriteConfig(const std::string& drop, const std::string& port_speed = "38400") {
    WriteFile("door.cfg", "My BBS\r\nline2\r\nline3\r\nDROP.TXT\r\n" + port_speed + "\r\n");
    WriteFile("DROP.TXT", drop);
  }
  // Opens the caller's line as a timed fake that already holds `typed`.
  void CallerWillType(const std::string& typed) {
    // The lambda runs later, inside StartSession, so it holds its own copy of typed. Loops install
    // it again after Fresh().
    s.OpenLine = [this, typed](const std::string& port, int speed, bool seven_even) {
      request = {port, speed, seven_even, request.opens + 1};
      auto l = std::make_unique<TimedLine>(clock);
      l->Type(typed);
      // Take the raw pointer before the move: the session owns the line from here on, and the test
      // only looks at it through this pointer.
      line = l.get();
      return std::unique_ptr<machine::CallerLine>(std::move(l));
    };
  }
  // A valid remote caller. Values in extra replace the defaults, and an entry is blanked by
  // passing an empty string, as in {2, ""}.
  std::map<int, std::string> Caller(std::map<int, std::string> extra = {}) {
    std::map<int, std::string> e = {
        {1, "JOE CALLER"}, {2, "0"}, {5, "60"}, {6, "COLOR"}, {29, "COM1"}};
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }

  PortRequest request;
};

// Enter at the graphics question, a key at the pause, "n" to the instructions.
const std::string kUsualAnswers = "\rxn";

TEST_F(StartUp, RemoteCallsFromTheDropFile) {
  struct Case {
    const char* name;
    std::map<int, std::string> entries;
    std::string port_speed;
    std::string connect;
    int speed;
    bool seven_even;
  };
  // Entry 2 is a speed code: 0 gives 2400, 1 gives 300, 2 gives 1200 and 3 gives 9600.
  // ConnectSpeed keeps that figure even when the port is opened at the locked 19200.
  const Case cases[] = {
      {"COM1 at 2400", {}, "38400", "2400", 2400, false},
      {"COM2", {{29, "COM2"}, {2, "3"}}, "", "9600", 9600, false},
      {"lower-case com1", {{29, "com1"}, {2, "1"}}, "", "300", 300, false},
      {"locked at 19200", {{2, "0"}}, "19200", "2400", 19200, false},
      {"7 bits even", {{27, "7E1"}, {2, "2"}}, "", "1200", 1200, true},
      {"a device path", {{29, "/dev/ttyUSB0"}}, "", "2400", 2400, false},
      {"empty speed code is 2400", {{2, ""}}, "", "2400", 2400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteConfig(DropFile(Caller(c.entries)), c.port_speed);
    CallerWillType(kUsualAnswers);
    door::StartSession(s, {.Argument = "door.cfg"});
    // The port name is handed on exactly as spelled, so "com1" is not raised to upper case.
    EXPECT_EQ(request.port, c.entries.count(29) ? c.entries.at(29) : "COM1");
    EXPECT_EQ(request.speed, c.speed);
    EXPECT_EQ(request.seven_even, c.seven_even);
    EXPECT_EQ(s.start.ConnectSpeed, c.connect);
    EXPECT_FALSE(s.start.LocalMode);
    EXPECT_EQ(s.start.BbsName, "My BBS");
    EXPECT_TRUE(s.caller.SendLineFeed);
    EXPECT_TRUE(s.PortOpen);
    // The fake caller's entry 5 is 60, yet a remote call gets 34 minutes. A local call does follow
    // that entry.
    EXPECT_EQ(s.sysop.TimeLimitEnd, FromNow(std::chrono::minutes{34}));  // whatever entry 5 says
    EXPECT_EQ(StatusMinutes(), " 34 ");
  }
}

TEST_F(StartUp, TheWireFromTheStatusLineToTheInstructionsQuestion) {
  WriteConfig(DropFile(Caller()));
  CallerWillType(kUsualAnswers);
  door::StartSession(s, {.Argument = "door.cfg"});
  const std::string yellow = kEsc + "[0;1;33;40m";
  std::string erase;
  // The prompt "Press ANY KEY to continue: " is 6 + 7 + 14 = 27 characters without its colour
  // codes. Each "\b \b" steps back, blanks one character and steps back again.
  for (int i = 0; i < 27; ++i) erase += "\b \b";
  // Compared byte for byte, so the order of prompts, colours and echoes is fixed. Enter at the
  // first question shows up as CR LF, the key at the pause is not echoed, and the final "n" is
  // echoed without a line end.
  EXPECT_EQ(line->sent,
            yellow + std::string(79, ' ') + "\r\n" +
                "You must have ANSI.SYS installed to continue.  Continue anyway? (Y/n) \r\n" +
                "Please make sure your NUM LOCK key is on.\r\n" + yellow + "Press " + kEsc +
                "[0;30;47mANY KEY" + yellow + " to continue: " + erase +
                "Would you like instructions? (y/N) n");
  EXPECT_EQ(ScreenText(24, 2, 10), "JOE CALLER");
  EXPECT_EQ(random.seeds, 1);
}

TEST_F(StartUp, GraphicsModes) {
  struct Case {
    const char* entry;
    bool ansi;
    std::string clear;
  };
  // Entry 6 is matched with its case: "color" is treated like an empty entry. MONO clears the
  // screen with two line ends, and an unknown mode sends nothing at all.
  for (const Case& c :
       {Case{"COLOR", true, kEsc + "[2J" + kEsc + "[H"}, Case{"MONO", false, "\r\n\r\n"},
        Case{"color", false, ""}, Case{"", false, ""}}) {
    SCOPED_TRACE(c.entry);
    Fresh();
    WriteConfig(DropFile(Caller({{6, c.entry}})));
    CallerWillType(kUsualAnswers);
    door::StartSession(s, {.Argument = "door.cfg"});
    EXPECT_EQ(s.caller.AnsiMode, c.ansi);
    EXPECT_EQ(s.caller.ClearSequence, c.clear);
  }
}

TEST_F(StartUp, NameRule) {
  struct Case {
    const char* entry;
    const char* name;
  };
  // Only the first period becomes a blank, so "J.R. SMITH" keeps its second one. Trailing blanks
  // go after that step: "A." turns into "A " and then "A". An empty name becomes SYSOP.
  for (Case c : {Case{"", "SYSOP"}, Case{"J.R. SMITH", "J R. SMITH"}, Case{"joe  ", "joe"},
                 Case{"A.", "A"}}) {
    SCOPED_TRACE(c.entry);
    Fresh();
    WriteConfig(DropFile(Caller({{1, c.entry}})));
    CallerWillType(kUsualAnswers);
    door::StartSession(s, {.Argument = "door.cfg"});
    EXPECT_EQ(s.PlayerName, c.name);
  }
}

TEST_F(StartUp, DropFileLinesEndInLfOrCrLfAndLinesPast35AreDropped) {
  std::map<int, std::string> e = Caller({{6, "MONO"}});
  std::string drop = DropFile(e, "\n", 35);
  // Had any of these surplus lines been stored over an earlier entry, such as 28, the call could
  // have turned local.
  for (int i = 36; i <= 40; ++i) drop += "LOCAL\n";
  WriteConfig(drop);
  CallerWillType(kUsualAnswers);
  door::StartSession(s, {.Argument = "door.cfg"});
  EXPECT_EQ(s.PlayerName, "JOE CALLER");
  EXPECT_EQ(s.start.DropFileLines[6], "MONO");
  EXPECT_EQ(s.start.DropFileLines[35], "");
  EXPECT_FALSE(s.start.LocalMode);
  for (const std::string& entry : s.start.DropFileLines)
    EXPECT_EQ(entry.find('\r'), std::string::npos);
}

TEST_F(StartUp, Entry28LocalIsALocalCallWithoutAPort) {
  WriteConfig(DropFile(Caller({{28, "LOCAL"}, {5, "45"}})));
  // Nothing is typed here; the fake is installed so that request.opens would show an attempt to
  // open the port.
  CallerWillType("");
  console.Type(kUsualAnswers);
  door::StartSession(s, {.Argument = "door.cfg"});
  EXPECT_TRUE(s.start.LocalMode);
  EXPECT_EQ(request.opens, 0);
  EXPECT_EQ(s.start.ConnectSpeed, "Local");
  EXPECT_FALSE(s.caller.AnsiMode);
  EXPECT_FALSE(s.caller.LocalColours);
  // Here entry 5 counts: 45 minutes, less one, leaves 44.
  EXPECT_EQ(s.sysop.TimeLimitEnd, FromNow(std::chrono::minutes{44}));
}

TEST_F(StartUp, ConsoleLocalStartAsksTheName) {
  // The backspace removes the first "m" and the next one replaces it, which shows that the name
  // prompt edits its input.
  console.Type("Sam\bm Sysop\r");
  console.Type(kUsualAnswers);
  // An empty argument takes the same path as LOCAL, and is stored as such.
  door::StartSession(s, {.Argument = ""});
  EXPECT_EQ(s.start.Argument, "LOCAL");
  EXPECT_TRUE(s.start.LocalMode);
  EXPECT_EQ(s.PlayerName, "Sam Sysop");
  EXPECT_EQ(s.start.BbsName, "DOS");
  EXPECT_TRUE(s.caller.AnsiMode);
  EXPECT_TRUE(s.caller.LocalColours);
  EXPECT_EQ(s.caller.ColourSequences[0], "");
  EXPECT_EQ(s.sysop.TimeLimitEnd, FromNow(std::chrono::minutes{998}));
  EXPECT_EQ(ScreenText(24, 76, 4), " 998");
}

TEST_F(StartUp, HeadlessLocalSessionsEndAtOnce) {
  console.headless = true;
  // One start time covers both ways into a local session, by argument and by entry 28, so a wait
  // in either would show.
  const int64_t start = clock.Now();
  EXPECT_TRUE(Ends([&] { door::StartSession(s, {.Argument = "LOCAL"}); }));
  WriteConfig(DropFile(Caller({{28, "LOCAL"}})));
  EXPECT_TRUE(Ends([&] { door::StartSession(s, {.Argument = "door.cfg"}); }));
  EXPECT_EQ(clock.Now(), start);  // no wait for keys that cannot come
}

TEST_F(StartUp, FailuresCarryTheirNumbers) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string argument;
    int number, location;
  };
  // A bad speed code is error 39 and a missing file is error 53. The code 1.5 is refused, not
  // rounded to 1 or 2, and only upper-case LOCAL is a keyword.
  const Case cases[] = {
      {"speed code 7",
       [&] {
         WriteConfig(DropFile(Caller({{2, "7"}})));
       },
       "door.cfg", 39, door::where::kDropFile},
      {"speed code 1.5",
       [&] {
         WriteConfig(DropFile(Caller({{2, "1.5"}})));
       },
       "door.cfg", 39, door::where::kDropFile},
      {"\"local\" is a file name", [] {}, "local", 53, door::where::kConfigFile},
      {"no drop file", [&] { WriteFile("door.cfg", "BBS\r\n\r\n\r\nMISSING.TXT\r\n\r\n"); },
       "door.cfg", 53, door::where::kDropFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.set_up();
    CallerWillType(kUsualAnswers);
    try {
      door::StartSession(s, {.Argument = c.argument});
      // ADD_FAILURE lets the remaining cases run, where FAIL would return from the test.
      ADD_FAILURE() << "started";
    } catch (const machine::FileError& e) {
      EXPECT_EQ(e.number, c.number);
      // An error may bring its own location; a negative one means that the place last noted in
      // s.ErrorLocation applies.
      EXPECT_EQ(e.location >= 0 ? e.location : s.ErrorLocation, c.location);
    }
    EXPECT_EQ(request.opens, 0);
  }
}

TEST_F(StartUp, GraphicsQuestionN) {
  struct Case {
    std::string answer;
    bool ends;
  };
  // Only a lone n, in either case, ends the session. "no" counts as going on.
  for (const Case& c :
       {Case{"n\r", true}, Case{"N\r", true}, Case{"no\r", false}, Case{"y\r", false}}) {
    SCOPED_TRACE(c.answer);
    Fresh();
    WriteConfig(DropFile(Caller()));
    // The "x" serves both outcomes: it answers the closing banner's pause after a refusal, or the
    // ordinary pause otherwise, where "n" then declines the instructions.
    CallerWillType(c.answer + "xn");
    int stored = 0;
    s.StorePlayer = [&] { ++stored; };
    EXPECT_EQ(Ends([&] { door::StartSession(s, {.Argument = "door.cfg"}); }), c.ends);
    if (c.ends) {
      EXPECT_NE(line->sent.find("Closing the "), std::string::npos);
    }
  }
}

TEST_F(StartUp, InstructionsArePagedAndFollowedByAPause) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Instruction " + std::to_string(i) + "\r\n";
  WriteFile("INSTR.VRL", text);
  WriteConfig(DropFile(Caller()));
  CallerWillType("\rxyab");  // "y", then a key after 24 lines and one at the end
  door::StartSession(s, {.Argument = "door.cfg"});
  const std::string& sent = line->sent;
  // The line end in the search text keeps "Instruction 1" from matching "Instruction 10".
  size_t first = sent.find("Instruction 1\r\n");
  ASSERT_NE(first, std::string::npos);
  // The clear sequence is 4 + 3 = 7 bytes, and must come directly before the first line.
  EXPECT_EQ(sent.substr(first - 7, 7), kEsc + "[2J" + kEsc + "[H");
  // Searching from the first instruction skips the earlier pause of the start-up itself.
  size_t pause1 = sent.find("Press ", first);
  EXPECT_LT(sent.find("Instruction 24\r\n"), pause1);
  EXPECT_GT(sent.find("Instruction 25\r\n"), pause1);
  EXPECT_NE(sent.find("Instruction 30\r\n"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 7), kEsc + "[2J" + kEsc + "[H");
  // Both pauses took their key: without the one at the end, "b" would still be waiting.
  EXPECT_EQ(line->BytesWaiting(), 0);
}

TEST_F(StartUp, MissingInstructionsAreError53) {
  WriteConfig(DropFile(Caller()));
  // "y" asks for instructions, but no INSTR.VRL was written, so the start fails only at this late
  // step.
  CallerWillType("\rxy");
  try {
    door::StartSession(s, {.Argument = "door.cfg"});
    FAIL() << "started";
  } catch (const machine::FileError& e) {
    EXPECT_EQ(e.number, 53);
    // The error must carry this location itself; unlike the table of failures above, there is no
    // fallback to s.ErrorLocation.
    EXPECT_EQ(e.location, door::where::kInstructions);
  }
}

}  // namespace
}  // namespace door_test
