// The real vorrel where the sysop's terminal matters: a start that fails,
// the terminal or the caller's line going away, and the terminal's size.
// Each runs headless (no terminal: standard I/O on files), on a real
// terminal (standard input and output on a pseudo-terminal read through
// libvterm), and on that terminal under a wrapper that takes the hang-up
// signal, as make does, so the door sees only its descriptors.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "machine/version.h"
#include "pty_harness.h"
#include "tests/e2e/way_in.h"

namespace e2e {
namespace {

enum class Sysop { kHeadless, kTerminal, kWrapped };

void PrintTo(Sysop m, std::ostream* os) {
  *os << (m == Sysop::kHeadless ? "headless" : m == Sysop::kTerminal ? "terminal" : "wrapped");
}

// A door that waits and never spins stays far below this while it ends.
constexpr double kMostCpu = 0.5;

void CopySampleData(PtyHarness& h) {
  for (const char* f :
       {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"}) {
    h.CopyFromSource(std::string("data/") + f, f);
  }
}

// A DOOR32.SYS of comm type 0: a local session.
constexpr const char* kLocalDoor32 =
    "0\r\n0\r\n38400\r\nTest BBS\r\n1\r\nSy Sop\r\nSYSOP\r\n100\r\n60\r\n1\r\n1\r\n";

// The sample data and the door files of a local session a drop file starts:
// entry 28 "LOCAL", or the DOOR32.SYS `door32` (when not empty) in its place.
void WriteLocalSession(PtyHarness& h, const char* door32) {
  CopySampleData(h);
  e2e::Call local;
  local.local = "LOCAL";
  h.WriteDoorFiles(local);
  if (*door32) h.WriteFile("DROP.TXT", door32);
}

DoorStart StartFor(Sysop mode, std::vector<std::string> args) {
  DoorStart how;
  how.args = std::move(args);
  how.stdio_on_pty = mode != Sysop::kHeadless;
  how.under_wrapper = mode == Sysop::kWrapped;
  return how;
}

// The lines of the door's standard error that speak for it.
std::vector<std::string> VorrelLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 8, "vorrel: ") == 0) lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The caller on a socket the door connects back to, so the pseudo-terminal
// is the sysop's alone.
struct SocketCaller {
  // Reads until `text` has arrived (true) or the time is up.
  bool WaitFor(const std::string& text, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) const {
    // A door that has ended must fail the test, not kill it with SIGPIPE.
    EXPECT_EQ(::send(fd, keys.data(), keys.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(keys.size()));
  }
  ~SocketCaller() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  std::string seen;
};

// Starts a remote call from the drop file whose caller is on `bbs`, with
// the sysop's console on the pseudo-terminal.
void StartRemoteWithConsole(PtyHarness& h, LocalListener& bbs, SocketCaller& caller,
                            DoorStart how) {
  CopySampleData(h);
  h.WriteDoorFiles();
  how.args = {"--socket", std::to_string(bbs.port), "DOOR.CFG"};
  how.stdio_on_pty = true;
  h.StartDoor(how);
  caller.fd = bbs.Accept();
}

class SysopTerminal : public ::testing::TestWithParam<Sysop> {};

// What needs a terminal to be seen at all runs on it and under the wrapper.
class OnATerminal : public SysopTerminal {};

std::string ModeName(const ::testing::TestParamInfo<Sysop>& info) {
  return info.param == Sysop::kHeadless   ? "Headless"
         : info.param == Sysop::kTerminal ? "Terminal"
                                          : "Wrapped";
}

INSTANTIATE_TEST_SUITE_P(Each, SysopTerminal,
                         ::testing::Values(Sysop::kHeadless, Sysop::kTerminal, Sysop::kWrapped),
                         ModeName);
INSTANTIATE_TEST_SUITE_P(Each, OnATerminal, ::testing::Values(Sysop::kTerminal, Sysop::kWrapped),
                         ModeName);

// A start that cannot go on says why in one line, ends with a failure
// status, and never holds the node: headless at once, at a terminal on the
// sysop's key, or when the terminal goes away.
TEST_P(SysopTerminal, AFailedStartSaysWhyAndEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    e2e::Call call;
    const char* says;
  };
  e2e::Call speed7, com9;
  speed7.speed_code = "7";
  com9.port = "COM9";
  const Case cases[] = {
      {"no configuration file", {"NOSUCH.CFG"}, {}, "NOSUCH.CFG is not there"},
      {"speed code 7", {"DOOR.CFG"}, speed7, "speed code 7"},
      {"port COM9", {"DOOR.CFG"}, com9, "COM9"},
      {"nobody listens", {"--socket", "1", "DOOR.CFG"}, {}, "127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyHarness h;
    CopySampleData(h);
    h.WriteDoorFiles(c.call);
    h.StartDoor(StartFor(GetParam(), c.args));
    if (GetParam() == Sysop::kTerminal) {
      ASSERT_TRUE(h.WaitForText("Press ANY KEY to continue:")) << h.Describe();
      h.SendKeys(" ");
    } else if (GetParam() == Sysop::kWrapped) {
      ASSERT_TRUE(h.WaitForText("Press ANY KEY to continue:")) << h.Describe();
      h.HangUp();
    }
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(1)) << h.Describe();
    const std::vector<std::string> lines = VorrelLines(h.DoorStderr());
    ASSERT_EQ(lines.size(), 1u) << h.DoorStderr();
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; "), std::string::npos) << "says what to do too: " << lines[0];
    EXPECT_TRUE(h.ReadFile("VORREL.ERR"));
    EXPECT_LT(h.CpuSeconds(), kMostCpu);
  }
}

TEST_P(SysopTerminal, WrongInvocationsAreAnswered) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    std::string err;  // all of standard error
  };
  const std::string version = std::string("vorrel ") + machine::kReleaseVersion + "\n";
  // One line says what is wrong, one gives the usage: never the whole help.
  const std::string usage =
      "usage: vorrel [options] <door configuration file>   (vorrel --help lists the options)\n";
  const Case cases[] = {
      {{"--bogus"}, 2, "", "vorrel: --bogus: no such option\n" + usage},
      {{"--version"}, 0, version.c_str(), ""},
      {{"--stdio"}, 2, "", "vorrel: --stdio goes before the door configuration file\n" + usage},
      {{"--version", "extra"},
       2,
       "",
       "vorrel: --version stands alone: \"extra\" is one argument too many\n" + usage},
      {{"-h"}, 0, "usage: vorrel [options] <door configuration file>\n", ""},
      {{"--nodes", "a", "b"},
       2,
       "",
       "vorrel: --nodes [--json] stands alone: \"a\" is one argument too many\n" + usage},
      {{"--attach", "x"},
       2,
       "",
       "vorrel: --attach NODE: \"x\" is not a number from 1 to 9999\n" + usage},
      {{"--league-import"},
       2,
       "",
       "vorrel: --league-import needs DIR: vorrel --league-import DIR [-v]\n" + usage},
      {{"--drop", "DOOR.CFG"},
       2,
       "",
       "vorrel: --drop needs FILE before the door configuration file\n" + usage},
      {{"--stdio", "--nodes", "DOOR.CFG"},
       2,
       "",
       "vorrel: --nodes stands alone on the line, without the door configuration file\n" + usage},
      {{"-x", "DOOR.CFG"}, 2, "", "vorrel: -x: no such option\n" + usage},
      {{"x", "DOOR.CFG"},
       2,
       "",
       "vorrel: x: the door configuration file goes last, after the options\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    PtyHarness h;
    h.StartDoor(StartFor(GetParam(), c.args));
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(c.status)) << h.Describe();
    EXPECT_EQ(h.DoorStderr(), c.err);
    const std::string out =
        GetParam() == Sysop::kHeadless ? h.ReadFile("door.stdout").value_or("") : h.Raw();
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << out;
  }
}

// A local game whose terminal goes away: before the name there is nothing
// to keep; later the game ends through its orderly end, the record stored.
TEST_P(OnATerminal, ALocalGameWhoseTerminalGoesAwayEnds) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "at the mailbox pause" : "at the name");
    PtyHarness h;
    CopySampleData(h);
    h.StartDoor(StartFor(GetParam(), {"LOCAL"}));
    ASSERT_TRUE(h.WaitForText("What is your name?")) << h.Describe();
    if (named) {
      ASSERT_TRUE(PlayTo(h, Prompt::kMailbox, {.name = "SYSOP TEST", .on_screen = true}));
    }
    h.HangUp();
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
    EXPECT_LT(h.CpuSeconds(), kMostCpu);
    EXPECT_EQ(h.ReadFile("VORREL.USR").value_or("").find("SYSOP TEST") != std::string::npos, named);
    EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
  }
}

// Under --stdio the caller's terminal is the door's and the console is
// headless: its going away is a lost carrier, whether or not a hang-up
// signal comes.
TEST_P(OnATerminal, UnderStdioTheCallersTerminalGoingAwayIsALostCarrier) {
  PtyHarness h;
  CopySampleData(h);
  h.WriteDoorFiles();
  h.StartDoor(StartFor(GetParam(), {"--stdio", "DOOR.CFG"}));
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  h.HangUp();
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
  EXPECT_LT(h.CpuSeconds(), kMostCpu);
  EXPECT_EQ(h.ReadFile("VORREL.USR").value_or(""), "");
  EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
}

// A local game needs the whole 80x25 for its play screen and status line;
// a remote caller is never turned away for the sysop's terminal.
TEST_P(OnATerminal, ALocalGameIsRefusedASmallTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* drop;  // written as DROP.TXT, or empty for the classic one
  };
  const Case cases[] = {
      {"LOCAL", {"LOCAL"}, ""},
      {"drop-file entry 28", {"DOOR.CFG"}, ""},
      {"DOOR32.SYS comm type 0", {"DOOR.CFG"}, kLocalDoor32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto [rows, columns] : {std::pair{20, 70}, std::pair{25, 79}, std::pair{24, 80}}) {
      SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
      PtyHarness h;
      WriteLocalSession(h, c.drop);
      DoorStart how = StartFor(GetParam(), c.args);
      how.rows = rows;
      how.columns = columns;
      h.StartDoor(how);
      EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(1)) << h.Describe();
      const std::vector<std::string> lines = VorrelLines(h.DoorStderr());
      ASSERT_EQ(lines.size(), 1u) << h.DoorStderr();
      EXPECT_NE(lines[0].find("at least 80 columns by 25 rows"), std::string::npos) << lines[0];
      EXPECT_EQ(h.Raw().find("What is your name?"), std::string::npos);
    }
  }
}

TEST_P(OnATerminal, ARemoteCallerPlaysWhateverTheSysopsTerminal) {
  PtyHarness h;
  LocalListener bbs;
  SocketCaller caller;
  DoorStart how = StartFor(GetParam(), {});
  how.rows = 20;
  how.columns = 70;
  StartRemoteWithConsole(h, bbs, caller, how);
  ASSERT_GE(caller.fd, 0) << h.Describe();
  ASSERT_TRUE(caller.WaitFor("Continue anyway? (Y/n) ")) << caller.seen << h.Describe();
  // The sysop's terminal goes away: the console is headless from now on
  // and the caller plays on.
  h.HangUp();
  caller.Type("\r");
  EXPECT_TRUE(caller.WaitFor("Please make sure your NUM LOCK key is on.")) << caller.seen;
  caller.Type(" n");
  EXPECT_TRUE(caller.WaitFor("Checking your mailbox...")) << caller.seen;
  ::close(caller.fd);
  caller.fd = -1;
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
  EXPECT_LT(h.CpuSeconds(), kMostCpu);
}

// Alt+D hands the sysop's terminal to the shell under the banner of the
// local screen: row 1, centred on the title, yellow and white on blue.
TEST_P(OnATerminal, TheShellGetsTheTerminalUnderTheBanner) {
  PtyHarness h;
  LocalListener bbs;
  SocketCaller caller;
  DoorStart how = StartFor(GetParam(), {});
  how.env = {{"SHELL", "/bin/sh"}, {"PS1", "shell> "}};
  how.stderr_on_pty = true;  // where the shell prompts
  h.SetLineCooked();         // as a sysop's terminal starts
  StartRemoteWithConsole(h, bbs, caller, how);
  ASSERT_GE(caller.fd, 0) << h.Describe();
  ASSERT_TRUE(caller.WaitFor("Continue anyway? (Y/n) ")) << caller.seen;
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  h.SendKeys(
      "\x1b"
      "d");
  ASSERT_TRUE(caller.WaitFor("Sysop has dropped to DOS.  Please wait...")) << caller.seen;
  ASSERT_TRUE(h.WaitForText("shell>")) << h.Describe();
  // INT((54 - 7) / 2) = 23.
  EXPECT_EQ(h.Row(1), std::string(22, ' ') + " Type EXIT to return to Vorrel!") << h.Describe();
  EXPECT_EQ(h.ColoursAt(1, 23), std::make_pair(11, 4)) << "\" Type\" in 14 on 1";
  EXPECT_EQ(h.ColoursAt(1, 29), std::make_pair(15, 4)) << "\" EXIT \" in 15 on 1";
  EXPECT_EQ(h.ColoursAt(1, 34), std::make_pair(11, 4)) << "\"to return to ...\" in 14 on 1";
  EXPECT_EQ(h.ColoursAt(1, 54), std::make_pair(11, 4)) << "its closing blank";
  EXPECT_NE(h.Row(2).find("shell>"), std::string::npos) << h.Describe();
  h.SendKeys("exit\r");
  EXPECT_TRUE(caller.WaitFor("Sysop has returned from DOS, You may now resume...")) << caller.seen;
  ::close(caller.fd);
  caller.fd = -1;
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
}

// With standard error on the caller's terminal the start failure's line is
// not shown to the caller.
TEST(SysopTerminalStdio, AStartFailureSaysNothingOnTheCallersTerminal) {
  PtyHarness h;
  DoorStart how = StartFor(Sysop::kTerminal, {"--stdio", "NOSUCH.CFG"});
  how.stderr_on_pty = true;
  h.StartDoor(how);
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(1)) << h.Describe();
  EXPECT_EQ(h.Raw().find("vorrel:"), std::string::npos) << h.Raw();
}

// An unwatched sysop terminal does not hold the node: a failed start's
// pause ends at the idle limit (here under a clock sixty times as fast),
// whatever started it: a door start whose configuration file is missing,
// and the local sessions a drop file starts (entry 28 "LOCAL", DOOR32.SYS
// comm type 0) whose player file cannot be opened. Their questions before
// that wait for the sysop as a local game's do, and are answered.
TEST(SysopTerminalIdle, AFailedStartsPauseEndsAtTheIdleLimit) {
  struct Case {
    const char* what;
    const char* argument;
    const char* drop;  // written as DROP.TXT, or empty for the classic one
    bool answers;      // the start's questions come before the failure
  };
  const Case cases[] = {
      {"a missing configuration file", "NOSUCH.CFG", "", false},
      {"drop-file entry 28", "DOOR.CFG", "", true},
      {"DOOR32.SYS comm type 0", "DOOR.CFG", kLocalDoor32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyHarness h;
    WriteLocalSession(h, c.drop);
    // Not a file: cannot be opened for writing, by root neither.
    std::filesystem::create_directory(h.PathOf("VORREL.USR"));
    DoorStart how = StartFor(Sysop::kTerminal, {c.argument});
    how.wrapper = {"faketime", "-f", "+0 x60"};
    how.env = {{"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    h.StartDoor(how);
    if (c.answers) {
      ASSERT_TRUE(PlayTo(h, Prompt::kInstructions, {.on_screen = true}));
      h.SendKeys("n");
      ASSERT_TRUE(h.WaitForText("VORREL.USR cannot be written")) << h.Describe();
    }
    ASSERT_TRUE(h.WaitForText("Press ANY KEY to continue:")) << h.Describe();
    EXPECT_EQ(h.WaitForExit(20000), std::optional<int>(1)) << h.Describe();
    EXPECT_TRUE(h.WaitForText("No input in 5 minutes!")) << h.Describe();
  }
}

}  // namespace
}  // namespace e2e
