// Data the door cannot write. A data directory the door may not create
// files in, its files writable and no lock file there yet: the real door
// says so before the caller plays, on the caller's screen, the sysop's
// screen and standard error, logs it in the error log it may append to, and
// ends cleanly, leaving every data file as it was. Run headless, with the
// sysop's terminal a real terminal, and so again under a wrapper that does
// not exec the door (as make runs it). And a local game whose maze save
// cannot be written: the save fails once, says so and ends with the banner.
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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/basic_text.h"
#include "machine/record_file.h"
#include "tests/e2e/drained_terminal.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"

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

// For a run as nobody: a copy of the door in the data directory, and the
// directory, everything in it and the caller's line given to nobody.
void GiveAllToNobody(PtyHarness& h) {
  std::filesystem::copy_file(VORREL_BINARY_DIR "/vorrel", h.PathOf("vorrel"));
  for (const auto& e : std::filesystem::directory_iterator(h.Dir()))
    GiveTo(e.path().string(), kNobody);
  GiveTo(h.Dir(), kNobody);
  GiveTo(h.SlavePath(), kNobody);
}

// Makes the directory read-only for as long as it lives, then the owner's again.
struct ReadOnlyDir {
  explicit ReadOnlyDir(std::string d) : dir(std::move(d)) {
    EXPECT_EQ(::chmod(dir.c_str(), 0555), 0);
  }
  ~ReadOnlyDir() { ::chmod(dir.c_str(), 0700); }
  std::string dir;
};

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
    machine::PutInt16(record, 20, 0);
    h.WriteFile("VORREL.USR", record);
    h.WriteFile("VORREL.MSG", "");
    h.WriteFile("VORREL.ERR", "");
    for (const char* f : {"door.stdout", "door.stderr"}) h.WriteFile(f, "");
    if (root) {
      GiveAllToNobody(h);
      if (run.sysop_terminal) GiveTo(sysop.Path(), kNobody);
    }
    const ReadOnlyDir read_only(h.Dir());

    h.Start("DOOR.CFG", {"/bin/sh", "-c", Command(run, root)},
            {{"SYSOP_TTY", sysop.Path()}, {"DOOR_COPY", h.PathOf("vorrel")}, {"TERM", "xterm"}});
    ASSERT_TRUE(PlayTo(h, Prompt::kInstructions, {.timeout_ms = 10000}));
    h.Mark();
    h.SendKeys("n");
    ASSERT_TRUE(h.WaitForBytes("reloads . . .", 10000)) << h.Describe();
    EXPECT_EQ(AnswerPausesUntilExit(h), std::optional<int>(1)) << h.Describe();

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

// A local game, "y" to the maze save, and the save cannot be written: the
// directory is read-only (its lock file already there, so the start goes
// on), or a file-size limit of 4 KB stops the room file's rewrite. The
// failure is reported once on lines of its own and logged, the question is
// not asked again, the banner follows and the door exits 0 with the room
// file as it was and no temporary file left beside it.
TEST(ReadOnlyData, AMazeSaveThatCannotBeWrittenFailsOnceAndEndsWithTheBanner) {
  struct Case {
    const char* what;
    bool read_only;  // else the file-size limit
    const char* report;
    const char* logged;
  };
  const Case cases[] = {
      {"a read-only data directory", true, "Permission denied", "Vorrel! ERROR 70 at line 410"},
      {"a file-size limit", false, "Error  61 IN LINE  410", "Vorrel! ERROR 61 at line 410"},
  };
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyHarness h;
    for (const char* f : {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL",
                          "SCR2.VRL", "INSTR.VRL"}) {
      h.CopyFromSource(std::string("data/") + f, f);
    }
    for (const char* f : {"VORREL.USR", "VORREL.MSG", "VORREL.ERR", "VORREL.LCK"})
      h.WriteFile(f, "");
    const std::string rooms = h.ReadFile("1.MAZ").value_or("");
    DoorStart how;
    how.args = {"LOCAL"};
    how.stdio_on_pty = true;  // the sysop's terminal
    std::optional<ReadOnlyDir> read_only;
    if (c.read_only) {
      if (root) {
        GiveAllToNobody(h);
        how.program = h.PathOf("vorrel");
        how.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      }
      read_only.emplace(h.Dir());
    } else {
      how.wrapper = {"sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""};
    }
    h.StartDoor(how);
    // The sysop's console draws only what changes: the screen tells.
    ASSERT_TRUE(
        PlayToRoomPrompt(h, {.name = "SYSOP TEST", .on_screen = true, .timeout_ms = 10000}));
    h.SendKeys("Q");
    const std::pair<const char*, const char*> steps[] = {
        {"ANY KEY", " "},  // the quit's own pause
        {"Do you wish to save the maze in the condition you left it? (y/N)", "y"},
    };
    for (const auto& [text, keys] : steps) {
      ASSERT_TRUE(h.WaitForText(text, 10000)) << text << "\n" << h.Describe();
      h.SendKeys(keys);
    }
    // Nothing more is typed until the banner's pause: a second question
    // would wait for ever.
    ASSERT_TRUE(h.WaitForText("Closing the Vorrel! DOOR . . . Are we having fun YET?", 10000))
        << h.Describe();
    ASSERT_TRUE(h.WaitForText("Press ANY KEY to continue:", 10000)) << h.Describe();
    bool report_alone = false;
    for (int row = 1; row <= 23; ++row) {
      if (h.Row(row).starts_with(c.report)) report_alone = true;
    }
    EXPECT_TRUE(report_alone) << "the report on a row of its own\n" << h.Describe();
    EXPECT_NE(h.Screen().find("(y/N) y\n"), std::string::npos) << h.Describe();
    h.SendKeys(" ");
    EXPECT_EQ(h.WaitForExit(10000), std::optional<int>(0)) << h.Describe();
    EXPECT_EQ(h.ReadFile("1.MAZ"), rooms);
    EXPECT_NE(h.ReadFile("VORREL.ERR").value_or("").find(c.logged), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(h.Dir())) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
}

}  // namespace
}  // namespace e2e
