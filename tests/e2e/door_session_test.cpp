// Whole door sessions of the real vorrel on a pseudo-terminal: the start-up
// questions, the way back to the BBS, a hang-up, the idle time-out under a
// sped-up clock, and a trapped error with its log line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "pty_harness.h"
#include "way_in.h"

namespace e2e {
namespace {

class DoorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"}) {
      h.CopyFromSource(std::string("data/") + f, f);
    }
    h.WriteDoorFiles();
  }

  // Types `keys` and waits until `next` arrives in what the door sends after them.
  void Answer(const std::string& keys, const std::string& next) {
    h.Mark();
    h.SendKeys(keys);
    ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
  }

  // The start-up up to the instructions question, `instructions` typed
  // there; `next` is what the door shows after that.
  void AnswerStartUp(const std::string& instructions, const std::string& next) {
    ASSERT_TRUE(PlayTo(h, Prompt::kInstructions));
    Answer(instructions, next);
  }

  // The quit command: its pause, then the closing banner, the page pause its
  // last line runs into, and the door's exit with status 0.
  void QuitToTheBbs() {
    Answer("Q", " to continue: ");
    Answer(" ", "reloads . . .");
    ASSERT_TRUE(h.WaitForText("Closing the Vorrel! DOOR . . . Are we having fun YET?"))
        << h.Describe();
    ASSERT_TRUE(h.WaitForText("Returning to Test BBS.  Please wait while the BBS reloads . . ."))
        << h.Describe();
    ExpectEnd();
  }

  // The banner's page pause, and the exit.
  void ExpectEnd() {
    ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
    h.SendKeys(" ");
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
  }

  PtyHarness h;
};

TEST_F(DoorSession, RemoteCallFromTheDoorFilesToTheClosingBanner) {
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  QuitToTheBbs();
  // Colour mode on the wire, lines ending CR LF.
  EXPECT_NE(h.Raw().find("\x1b[0;1;36;40m\r\rClosing the \x1b[0;1;32;40mVorrel!"),
            std::string::npos);
  EXPECT_NE(h.Raw().find("Would you like instructions? (y/N) n"), std::string::npos);
  EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
}

// The caller's terminal need not home the cursor on a screen clear (libvterm,
// like xterm, does not): the play screen must still land on its rows, with
// each status value right behind its label.
TEST_F(DoorSession, ThePlayScreenLandsOnItsRowsOnTheCallersTerminal) {
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  ASSERT_TRUE(h.WaitForText("Your Command:")) << h.Describe();
  EXPECT_NE(h.Row(2).find("Points: 0 "), std::string::npos) << h.Describe();
  EXPECT_NE(h.Row(6).find("Room: "), std::string::npos) << h.Describe();
  EXPECT_EQ(h.Row(20).find("Your Command:"), 2u) << h.Describe();
  QuitToTheBbs();
}

// The banner lines reach the caller centred on the title screen, while the
// program file does not carry them as plain text.
TEST_F(DoorSession, TheTitleScreenShowsTheBannerTheProgramKeepsScrambled) {
  const std::string line1 = "A multi-player maze adventure for the BBS";
  const std::string line2 = "Vanterro, 1990";
  h.Start();
  ASSERT_TRUE(PlayTo(h, Prompt::kTitle));
  EXPECT_EQ(h.Row(18), std::string(19, ' ') + line1) << h.Describe();
  EXPECT_EQ(h.Row(19), std::string(33, ' ') + line2) << h.Describe();

  std::ifstream file(VORREL_BINARY_DIR "/vorrel", std::ios::binary);
  const std::string program{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.find(line1), std::string::npos);
  EXPECT_EQ(program.find(line2), std::string::npos);
  ASSERT_TRUE(PlayToRoomPrompt(h, {.from = Prompt::kTitle}));
  QuitToTheBbs();
}

// THIN=1 in vorrel.cfg: a turn sends only what changed, and the screen is
// the one every byte would have drawn.
TEST_F(DoorSession, ThinLineFromTheSettingsFile) {
  h.WriteFile("vorrel.cfg", "THIN=1\n");
  h.Start();
  // The thin line draws only what changed: the screen is what the caller sees.
  ASSERT_TRUE(PlayToRoomPrompt(h, {.on_screen = true}));
  EXPECT_NE(h.Row(2).find("Points: 0 "), std::string::npos) << h.Describe();
  EXPECT_EQ(h.Row(20).find("Your Command:"), 2u) << h.Describe();
  // A turn to the right redraws the whole room view, a thousand bytes when
  // every byte is sent; healing ends the stretch with a line of its own.
  h.Mark();
  h.SendKeys("6H");
  ASSERT_TRUE(h.WaitForText("You are now Healing.")) << h.Describe();
  EXPECT_LT(h.BytesSinceMark().size(), 400u) << h.Describe();
  h.SendKeys("Q");
  ASSERT_TRUE(h.WaitForText("to continue:")) << h.Describe();
  h.SendKeys(" ");
  ASSERT_TRUE(h.WaitForText("Please wait while the BBS reloads . . .")) << h.Describe();
  h.SendKeys(" ");
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
  EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
}

// A value the settings file's key does not take: its line is named on
// standard error and once in VORREL.ERR, the key keeps its default (THIN
// off: a turn sends the whole room view), and the session goes on.
TEST_F(DoorSession, ABadSettingIsNamedAndItsDefaultUsed) {
  h.WriteFile("vorrel.cfg", "THIN=1\nFUTURE_KEY=whatever\nTHIN=sometimes\n");
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  ASSERT_TRUE(h.WaitForText("Your Command:")) << h.Describe();
  h.Mark();
  h.SendKeys("6");
  ASSERT_TRUE(h.WaitForBytes("Your Command: ")) << h.Describe();
  EXPECT_GT(h.BytesSinceMark().size(), 800u) << "THIN=0, the default";
  QuitToTheBbs();
  const std::string line =
      "vorrel.cfg line 3: THIN=sometimes is neither on (1) nor off (0); THIN=0 is used";
  const std::string err = h.DoorStderr();
  EXPECT_EQ(err.rfind("vorrel: " + line + "\n", 0), 0u) << err;
  EXPECT_EQ(err.find("vorrel.cfg", 20), std::string::npos) << "said once: " << err;
  const std::string log = h.ReadFile("VORREL.ERR").value_or("");
  EXPECT_EQ(log.rfind("Vorrel! settings: " + line + " on ", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(DoorSession, GraphicsQuestionNEndsBeforeAnyRecord) {
  h.Start();
  ASSERT_TRUE(h.WaitForBytes("Continue anyway? (Y/n) ")) << h.Describe();
  Answer("n\r", "reloads . . .");
  ExpectEnd();
  EXPECT_EQ(h.ReadFile("VORREL.USR").value_or(""), "");
}

TEST_F(DoorSession, AHangUpEndsTheDoorWithinTwoSeconds) {
  h.Start();
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  h.HangUp();
  EXPECT_EQ(h.WaitForExit(2000), std::optional<int>(0)) << h.Describe();
  EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
}

TEST_F(DoorSession, AnUnansweredPromptTimesOutAfterFiveMinutes) {
  // Sixty times the real pace: five minutes pass in five seconds.
  // faketime preloads itself; a sanitizer build must not insist on coming first.
  h.Start("DOOR.CFG", {"faketime", "-f", "+0 x60"}, {{"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  ASSERT_TRUE(h.WaitForBytes("No input in 5 minutes! You will now be returned to the BBS.", 20000))
      << h.Describe();
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
}

// The preload library of libfaketime, or empty when it is not installed.
std::string FakeTimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) return path;
  }
  return "";
}

// A figure of `vorrel --nodes --json` run in `dir` ("minutes_left" ...), or -1.
int NodeFigure(const std::string& dir, const std::string& name) {
  std::string json;
  const std::string cmd = "cd " + dir + " && " + VORREL_BINARY_DIR + "/vorrel --nodes --json";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) json.append(buf, n);
    pclose(p);
  }
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + name + "\": (-?\\d+)"))) return -1;
  return std::stoi(m[1]);
}

// The wall clock stepped while a prompt waits, as `date -s` or a time
// server steps it: six minutes on, an hour back, then two days on. The idle
// time-out and the time limit run on a clock of their own and stay where
// they were; the date the record is stored with is the wall clock's.
TEST_F(DoorSession, StepsOfTheWallClockMoveNeitherTheIdleTimeOutNorTheTimeLimit) {
  const std::string library = FakeTimeLibrary();
  if (library.empty()) GTEST_SKIP() << "libfaketime is not installed";
  h.WriteFile("wall.clock", "+0\n");
  // The monotonic clock is left alone: a step of the wall clock does not move it.
  h.Start("DOOR.CFG", {},
          {{"LD_PRELOAD", library},
           {"FAKETIME_TIMESTAMP_FILE", h.PathOf("wall.clock")},
           {"FAKETIME_NO_CACHE", "1"},
           {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
           {"DONT_FAKE_MONOTONIC", "1"},  // its older name
           {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  ASSERT_TRUE(PlayToRoomPrompt(h));
  const int minutes = NodeFigure(h.Dir(), "minutes_left");
  ASSERT_GT(minutes, 0);
  for (const char* step : {"+360", "-3600", "+2d"}) {
    SCOPED_TRACE(step);
    const int idle_before = NodeFigure(h.Dir(), "idle_seconds");
    h.WriteFile("wall.clock", std::string(step) + "\n");
    h.Mark();
    // The door answers from its wait for a key: two seconds more of idling
    // there are two of its one-second waits on the stepped wall clock.
    int idle = idle_before;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         idle >= 0 && idle < idle_before + 2 && std::chrono::steady_clock::now() < end &&
         h.Running();
         idle = NodeFigure(h.Dir(), "idle_seconds")) {
      h.WaitForBytes("(nothing: the line kept drained)", 100);
    }
    EXPECT_EQ(h.BytesSinceMark(), "") << h.Describe();
    ASSERT_TRUE(h.Running()) << h.Describe();
    const int left = NodeFigure(h.Dir(), "minutes_left");
    EXPECT_TRUE(left == minutes || left == minutes - 1) << left << " against " << minutes;
    EXPECT_GE(idle, idle_before + 2);
    EXPECT_LT(idle, 60);
  }
  Answer("8", "Your Command: ");
  const time_t in_two_days = time(nullptr) + 2 * 86400;
  QuitToTheBbs();
  struct tm t {};
  localtime_r(&in_two_days, &t);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &t);
  const std::string players = h.ReadFile("VORREL.USR").value_or("");
  ASSERT_EQ(players.size(), 88u);
  EXPECT_EQ(players.substr(76, 10), date) << "the stored date is the wall clock's";
}

TEST_F(DoorSession, MissingInstructionsAreTrappedAndLogged) {
  h.Start();
  AnswerStartUp("y", "File not found\r\n");
  ASSERT_TRUE(h.WaitForBytes("Error  53 in line  140\r\n")) << h.Describe();
  ASSERT_TRUE(h.WaitForBytes("reloads . . .")) << h.Describe();
  ExpectEnd();
  std::optional<std::string> log = h.ReadFile("VORREL.ERR");
  ASSERT_TRUE(log);
  EXPECT_TRUE(std::regex_match(
      *log,
      std::regex(
          "Vorrel! ERROR 53 at line 140 on \\d\\d-\\d\\d-\\d{4} at \\d\\d:\\d\\d:\\d\\d\r\n")))
      << *log;
}

// A full disk when the new caller's record is first written: the trap
// reports it to the caller, logs it, and the session still ends cleanly with
// every other data file as it was.
TEST_F(DoorSession, AFullDiskIsTrappedLoggedAndEndsTheCall) {
  ASSERT_EQ(::symlink("/dev/full", h.PathOf("VORREL.USR").c_str()), 0);
  const std::optional<std::string> list = h.ReadFile("MAZES.DAT");
  h.Start();
  AnswerStartUp("n", "Error  61 in line  200\r\n");
  ASSERT_TRUE(h.WaitForBytes("reloads . . .")) << h.Describe();
  ExpectEnd();
  std::optional<std::string> log = h.ReadFile("VORREL.ERR");
  ASSERT_TRUE(log);
  EXPECT_TRUE(
      std::regex_match(*log, std::regex("Vorrel! ERROR 61 at line 200 on \\d\\d-\\d\\d-\\d{4} at "
                                        "\\d\\d:\\d\\d:\\d\\d\r\n")))
      << *log;
  EXPECT_EQ(h.ReadFile("MAZES.DAT"), list);
  EXPECT_FALSE(h.ReadFile("VORREL.MSG"));
}

// BULLETINS= in the settings: the session's end writes the bulletins, once
// the closing banner is out.
TEST_F(DoorSession, TheSessionsEndWritesTheBulletinsAfterTheClosingBanner) {
  h.WriteFile("vorrel.cfg", "BULLETINS=news\n");
  std::string ann(88, '\0');  // ANN in maze 1 with 50 points
  ann.replace(0, 20, "ANN                 ");
  ann.replace(62, 12, std::string(12, ' '));  // no weapon or armour yet
  ann.replace(76, 10, std::string(10, ' '));  // nor a date
  ann.replace(20, 2, "\x01\x00", 2);
  ann.replace(46, 4, "\x00\x00\x48\x42", 4);
  h.WriteFile("VORREL.USR", ann);
  ASSERT_EQ(::mkdir(h.PathOf("news").c_str(), 0755), 0);
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Answer("Q", " to continue: ");
  Answer(" ", "reloads . . .");
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  EXPECT_FALSE(h.ReadFile("news/VORREL.ANS"));  // the banner waits for nothing
  h.SendKeys(" ");
  EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
  const std::string text = h.ReadFile("news/VORREL.ASC").value_or("");
  EXPECT_NE(
      text.find(
          "\r\n  1. ANN                        50     0     0       0  THE OGRE'S CELLAR\r\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nMan to Beat is ANN who has 50 pts.\r\n"), std::string::npos) << text;
  for (const char* f : {"news/VORREL.ANS", "news/VORREL.UTF", "news/vorrel.html"})
    EXPECT_TRUE(h.ReadFile(f)) << f;
  EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
}

TEST_F(DoorSession, ALocalStartWithoutATerminalEndsAtOnce) {
  h.Start("LOCAL");
  EXPECT_EQ(h.WaitForExit(2000), std::optional<int>(1));
  EXPECT_NE(h.DoorStderr().find("needs the sysop's terminal"), std::string::npos) << h.DoorStderr();
}

// A player record with a name, equipment and a date, as the game writes one.
std::string StoredPlayer(const std::string& name) {
  std::string r(88, '\0');
  r.replace(0, 20, (name + std::string(20, ' ')).substr(0, 20));
  r.replace(62, 12, "DaggerLeathr");
  r[74] = 20;  // health rate
  r.replace(76, 10, "06-14-1991");
  return r;
}

// Damage in the player file is said once, on standard error and in the log,
// and read around: the zeroed record keeps its place, the garbage at the
// end is not read as players, and the new caller's record goes over it.
TEST_F(DoorSession, DamagedPlayerRecordsAreReportedAndLeftOut) {
  const std::string before = StoredPlayer("ANN") + std::string(88, '\0') + StoredPlayer("BOB");
  h.WriteFile("VORREL.USR", before + std::string(2 * 88, '\xee'));
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Answer("P", "Nobody wants to play");
  EXPECT_EQ(h.BytesSinceMark().find("\xee"), std::string::npos);
  Answer(" ", "Your Command: ");
  QuitToTheBbs();

  const std::string said =
      "VORREL.USR: 1 damaged record at 88 left out; the last 176 bytes hold no record and were "
      "left out";
  EXPECT_NE(h.DoorStderr().find("vorrel: " + said + "\n"), std::string::npos) << h.DoorStderr();
  std::optional<std::string> log = h.ReadFile("VORREL.ERR");
  ASSERT_TRUE(log);
  EXPECT_TRUE(std::regex_match(
      *log, std::regex("Vorrel! " + said + " on \\d\\d-\\d\\d-\\d{4} at \\d\\d:\\d\\d:\\d\\d\r\n")))
      << *log;
  std::optional<std::string> after = h.ReadFile("VORREL.USR");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 5u * 88);
  EXPECT_EQ(after->substr(0, 3 * 88), before);
  EXPECT_EQ(after->substr(3 * 88, 10), "JOE CALLER");
}

// A flood of keys that do nothing at the command prompt: past a few keys
// of type-ahead the rest is dropped, the prompt is not sent again for each,
// and at most a bell a second goes back; the door then plays on as before.
TEST_F(DoorSession, AFloodOfKeysForNothingIsDroppedAndSendsAlmostNothing) {
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  const size_t before = h.Raw().size();
  const auto start = std::chrono::steady_clock::now();
  const std::string flood(1 << 20, 'Z');
  h.SendKeys(flood);
  // A key sent while the flood is still being read is dropped with it:
  // the door has read the flood once a key after it (a turn, which draws
  // the view and the prompt anew) is answered.
  h.Mark();
  bool answered = false;
  for (int i = 0; i < 60 && !answered; ++i) {
    h.SendKeys("4");
    answered = h.WaitForBytes("Your Command: ", 500);
  }
  ASSERT_TRUE(answered) << h.Describe();
  const std::string back = h.Raw().substr(before);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t bells = static_cast<size_t>(std::count(back.begin(), back.end(), '\a'));
  // The first few keys beep and prompt again, as any key for nothing does;
  // then at most a bell a second, and one for each key sent after the flood
  // (a key that lands in the flood's tail counts as one of it). Per key, it
  // would be a million.
  EXPECT_LE(bells, 8 + 4 + 2 * static_cast<size_t>(std::ceil(seconds))) << seconds << " s";
  EXPECT_LT(back.size(), 8u * 1024) << back.size() << " bytes sent back for a 1 MiB flood";
  std::fprintf(stderr, "flood of 1 MiB: %.2f s, %zu bytes back, %zu bells\n", seconds, back.size(),
               bells);
  QuitToTheBbs();
}

// Keys for nothing typed quickly, but each after the answer to the last:
// no flood, every one is answered with its beep and the prompt.
TEST_F(DoorSession, QuickKeysForNothingThatWaitForTheirAnswersAreEachAnswered) {
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  for (int i = 0; i < 20; ++i) Answer("0", "Your Command: ");
  QuitToTheBbs();
}

// A real full disk (a small tmpfs as the data directory; root only): the
// failure's report starts on a line of its own, and its line reaches the
// log through the room kept for it at the session's start.
class FullDisk : public DoorSession {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ASSERT_EQ(std::system(("mount -t tmpfs -o size=512k vorrel-full " + h.Dir()).c_str()), 0);
    mounted_ = true;
    DoorSession::SetUp();
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(std::system(("umount -l " + h.Dir()).c_str()), 0);
    }
  }
  // Fills what the file system has left.
  void Fill() {
    std::ofstream filler(h.PathOf("filler"), std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  bool mounted_ = false;
};

TEST_F(FullDisk, TheErrorReportStartsANewLineAndReachesTheLog) {
  // An older log that ends on a page boundary: a new line needs a new page.
  const std::string old_log(4096, '-');
  h.WriteFile("VORREL.ERR", old_log);
  h.Start();
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Fill();
  Answer("M", "or A for ALL): ");
  Answer("A\r", "1> ");
  Answer("lost for want of room\r\r\r", "(Y/n/Abort): ");
  Answer("Y", "Error  61 in line  300\r\n");
  const std::string raw = h.Raw();
  const size_t asked = raw.rfind("(Y/n/Abort): ");
  ASSERT_NE(asked, std::string::npos);
  EXPECT_NE(raw.find("mY\r\nError  61 in line  300", asked), std::string::npos)
      << raw.substr(asked);
  ASSERT_TRUE(h.WaitForBytes("reloads . . .")) << h.Describe();
  ExpectEnd();
  std::optional<std::string> log = h.ReadFile("VORREL.ERR");
  ASSERT_TRUE(log);
  ASSERT_GT(log->size(), old_log.size());
  EXPECT_TRUE(std::regex_match(log->substr(old_log.size()),
                               std::regex("Vorrel! ERROR 61 at line 300 on .*\r\n")))
      << log->substr(old_log.size());
}

}  // namespace
}  // namespace e2e
