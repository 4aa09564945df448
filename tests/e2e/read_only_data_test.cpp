// A data directory the door may not create files in, its files writable and
// no lock file there yet: the real door says so before the caller plays, on
// the caller's screen, the sysop's screen and standard error, logs it in the
// error log it may append to, and ends cleanly, leaving every data file as
// it was. Run headless, with the sysop's terminal a real terminal, and so
// again under a wrapper that does not exec the door (as make runs it).
//
// A test run as root starts the door as "nobody", owner of the directory,
// since root may create files anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/basic_text.h"
#include "platform/record_file.h"
#include "tests/e2e/drained_terminal.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

constexpr uid_t kNobody = 65534;

struct DoorRun {
  const char* what;
  bool sysop_terminal;
  bool wrapped;  // under a shell that waits for the door rather than exec it
};

// The shell command that starts the door: "$0" is the built door, "$@" its
// arguments. As root the door runs as nobody, from a copy nobody may reach.
std::string Command(const DoorRun& run, bool root) {
  std::string door =
      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups \"$DOOR_COPY\"" : "\"$0\"";
  std::string redirect = run.sysop_terminal ? " <>\"$SYSOP_TTY\" >&0" : "";
  return run.wrapped ? door + " \"$@\"" + redirect + "; exit $?"
                     : "exec " + door + " \"$@\"" + redirect;
}

void GiveTo(const std::string& path, uid_t uid) {
  EXPECT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
}

TEST(ReadOnlyData, TheDoorSaysSoBeforeTheCallerPlaysAndEndsCleanly) {
  const DoorRun runs[] = {
      {"headless", false, false},
      {"the sysop's terminal a real terminal", true, false},
      {"the sysop's terminal, under a wrapper", true, true},
  };
  const bool root = ::geteuid() == 0;
  for (const DoorRun& run : runs) {
    SCOPED_TRACE(run.what);
    PtyHarness h;
    DrainedTerminal sysop;
    h.WriteDoorFiles();
    std::string record(88, ' ');
    platform::PutInt16(record, 20, 0);
    h.WriteFile("VORREL.USR", record);
    h.WriteFile("VORREL.MSG", "");
    h.WriteFile("VORREL.ERR", "");
    for (const char* f : {"door.stdout", "door.stderr"}) h.WriteFile(f, "");
    if (root) {
      std::filesystem::copy_file(VORREL_BINARY_DIR "/vorrel", h.PathOf("vorrel"));
      for (const auto& e : std::filesystem::directory_iterator(h.Dir()))
        GiveTo(e.path().string(), kNobody);
      GiveTo(h.Dir(), kNobody);
      GiveTo(h.SlavePath(), kNobody);
      if (run.sysop_terminal) GiveTo(sysop.Path(), kNobody);
    }
    ASSERT_EQ(::chmod(h.Dir().c_str(), 0555), 0);
    struct Writable {
      std::string dir;
      ~Writable() { ::chmod(dir.c_str(), 0700); }
    } writable{h.Dir()};

    h.Start("DOOR.CFG", {"/bin/sh", "-c", Command(run, root)},
            {{"SYSOP_TTY", sysop.Path()}, {"DOOR_COPY", h.PathOf("vorrel")}, {"TERM", "xterm"}});
    for (auto [keys, next] :
         {std::pair{"", "Continue anyway? (Y/n) "}, std::pair{"\r", " to continue: "},
          std::pair{" ", "Would you like instructions? (y/N) "}}) {
      h.Mark();
      h.SendKeys(keys);
      ASSERT_TRUE(h.WaitForBytes(next, 10000)) << h.Describe();
    }
    h.Mark();
    h.SendKeys("n");
    ASSERT_TRUE(h.WaitForBytes("reloads . . .", 10000)) << h.Describe();
    for (int i = 0; i < 10 && h.Running() && !h.WaitForExit(300); ++i) h.SendKeys(" ");
    EXPECT_EQ(h.WaitForExit(10000), std::optional<int>(1)) << h.Describe();

    const std::string said = "Sorry, no game can be played now: VORREL.LCK cannot be written.";
    const std::string shown = h.Screen();
    EXPECT_NE(shown.find(said), std::string::npos) << shown;
    EXPECT_NE(shown.find("Permission denied"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Error  70 in line  145"), std::string::npos) << shown;
    EXPECT_EQ(h.Raw().find("Checking your mailbox"), std::string::npos) << "no play began";
    if (run.sysop_terminal) {
      const std::string local = sysop.Bytes();
      EXPECT_NE(local.find(said), std::string::npos) << "the sysop's screen";
      EXPECT_NE(local.find("IN LINE  145"), std::string::npos) << "the sysop's screen";
    }
    EXPECT_NE(h.DoorStderr().find("vorrel: no game can be kept, since VORREL.LCK"),
              std::string::npos)
        << h.DoorStderr();
    EXPECT_NE(h.ReadFile("VORREL.ERR").value_or("").find("Vorrel! ERROR 70 at line 145"),
              std::string::npos);
    EXPECT_EQ(h.ReadFile("VORREL.USR"), record);
    EXPECT_EQ(h.ReadFile("VORREL.MSG"), "");
    EXPECT_FALSE(h.ReadFile("VORREL.LCK"));
  }
}

}  // namespace
}  // namespace e2e
