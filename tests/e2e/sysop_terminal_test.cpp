// The real vorrel where the sysop's terminal matters: a start that fails,
// the terminal or the caller's line going away, and the terminal's size.
// Each runs headless (no terminal: standard I/O on files), on a real
// terminal (standard input and output on a pseudo-terminal read through
// libvterm), and on that terminal under a wrapper that takes the hang-up
// signal, as make does, so the door sees only its descriptors.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "pty_harness.h"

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

class SysopTerminal : public ::testing::TestWithParam<Sysop> {};

INSTANTIATE_TEST_SUITE_P(Each, SysopTerminal,
                         ::testing::Values(Sysop::kHeadless, Sysop::kTerminal, Sysop::kWrapped),
                         [](const auto& info) {
                           return std::string(info.param == Sysop::kHeadless   ? "Headless"
                                              : info.param == Sysop::kTerminal ? "Terminal"
                                                                               : "Wrapped");
                         });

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
    const char* err;  // found on standard error
  };
  const std::string version = std::string("vorrel ") + platform::kReleaseVersion + "\n";
  const Case cases[] = {
      {{"--bogus"}, 2, "", "vorrel: --bogus: no such option\nusage: vorrel"},
      {{"--version"}, 0, version.c_str(), ""},
      {{"--stdio"}, 2, "", "goes before the door configuration file\nusage: vorrel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    PtyHarness h;
    h.StartDoor(StartFor(GetParam(), c.args));
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(c.status)) << h.Describe();
    EXPECT_NE(h.DoorStderr().find(c.err), std::string::npos) << h.DoorStderr();
    const std::string out =
        GetParam() == Sysop::kHeadless ? h.ReadFile("door.stdout").value_or("") : h.Raw();
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << out;
  }
}

// A local game whose terminal goes away: before the name there is nothing
// to keep; later the game ends through its orderly end, the record stored.
TEST_P(SysopTerminal, ALocalGameWhoseTerminalGoesAwayEnds) {
  if (GetParam() == Sysop::kHeadless) GTEST_SKIP() << "a local game needs a terminal";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "at the mailbox pause" : "at the name");
    PtyHarness h;
    CopySampleData(h);
    h.StartDoor(StartFor(GetParam(), {"LOCAL"}));
    ASSERT_TRUE(h.WaitForText("What is your name?")) << h.Describe();
    if (named) {
      const std::pair<const char*, const char*> steps[] = {
          {"SYSOP TEST\r", "Continue anyway? (Y/n)"},
          {"\r", "to continue:"},
          {" ", "Would you like instructions? (y/N)"},
          {"n", "to continue:"}};
      for (const auto& [keys, next] : steps) {
        h.SendKeys(keys);
        ASSERT_TRUE(h.WaitForText(next)) << keys << h.Describe();
      }
    }
    h.HangUp();
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
    EXPECT_LT(h.CpuSeconds(), kMostCpu);
    EXPECT_EQ(h.ReadFile("VORREL.USR").value_or("").find("SYSOP TEST") != std::string::npos, named);
    EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
  }
}

// Under --stdio the caller's terminal is the door's: its going away is a
// lost carrier, whether or not a hang-up signal comes.
TEST_P(SysopTerminal, UnderStdioTheCallersTerminalGoingAwayIsALostCarrier) {
  if (GetParam() == Sysop::kHeadless) GTEST_SKIP() << "the caller's terminal is the pty";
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
// pause ends at the idle limit (here under a clock sixty times as fast).
TEST(SysopTerminalIdle, AFailedStartsPauseEndsAtTheIdleLimit) {
  PtyHarness h;
  DoorStart how = StartFor(Sysop::kTerminal, {"NOSUCH.CFG"});
  how.wrapper = {"faketime", "-f", "+0 x60"};
  how.env = {{"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  h.StartDoor(how);
  ASSERT_TRUE(h.WaitForText("Press ANY KEY to continue:")) << h.Describe();
  EXPECT_EQ(h.WaitForExit(20000), std::optional<int>(1)) << h.Describe();
  EXPECT_TRUE(h.WaitForText("No input in 5 minutes!")) << h.Describe();
}

}  // namespace
}  // namespace e2e
