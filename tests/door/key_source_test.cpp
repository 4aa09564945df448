// The one key source: the sysop's keyboards are read from the start, the
// hot-key switch decides only whether F7, F10 and Alt+D act, a second
// keyboard is read like the console, and a console that goes away ends a
// local game (and only a local game).
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "tests/support/fake_console.h"

namespace door_test {
namespace {

using SecondKeyboard = test_support::FakeKeyboard;

class KeySource : public DoorTest {
 protected:
  // A door start that failed before its line was open: the trap's pause.
  void FailedDoorStart() {
    s.start.LocalMode = false;
    s.sysop.HotKeysOn = false;
  }
  // A local game under way, its record stored by the hook.
  void LocalGame() {
    s.start.LocalMode = true;
    s.sysop.HotKeysOn = true;
    s.start.BbsName = "DOS";
    s.StorePlayer = [&] { ++stored; };
    s.SaveMazeState = [&] { maze_saved = true; };
  }
  int stored = 0;
  bool maze_saved = false;
};

TEST_F(KeySource, TheSysopAnswersAFailedStartsPauseBeforeTheHotKeysAreOn) {
  FailedDoorStart();
  console.PressAt(clock.Now() + 30, term::Extended(term::scan::kF10));
  console.PressAt(clock.Now() + 40, term::Plain('k'));
  const int64_t start = clock.Now();
  std::string key;
  EXPECT_FALSE(Ends([&] { key = door::ReadAnswer(s, "", {.max = 1, .echo = false}); }));
  // F10 was an ordinary key there, ignored; the printable key ended the wait.
  EXPECT_EQ(clock.Now() - start, 40);
  EXPECT_EQ(key, "k");
}

TEST_F(KeySource, AFailedDoorStartsPauseEndsAtTheIdleLimitWithoutALine) {
  FailedDoorStart();
  const int64_t start = clock.Now();
  EXPECT_TRUE(Ends([&] { door::PauseForKey(s); }));
  EXPECT_LE(clock.Now() - start, 5 * 60 + 2);
  EXPECT_TRUE(ScreenHas("No input in 5 minutes!"));
}

TEST_F(KeySource, ASecondKeyboardAnswersAndItsHotKeysAct) {
  SecondKeyboard second;
  door::AddSysopKeyboard(s, second);
  door::AddSysopKeyboard(s, second);  // once is enough
  EXPECT_EQ(s.keys.SysopKeyboards.size(), 2u);
  Remote();
  second.keys = {term::Plain('h'), term::Plain('i'), term::Plain('\r')};
  EXPECT_EQ(door::ReadAnswer(s, "? "), "hi");

  s.StorePlayer = [&] { ++stored; };
  second.keys = {term::Extended(term::scan::kF10), term::Plain(' ')};
  EXPECT_TRUE(Ends([&] { door::PollSysopKeys(s); }));
  EXPECT_EQ(stored, 1);
  EXPECT_NE(line->sent.find("has requested that you "), std::string::npos);

  door::RemoveSysopKeyboard(s, second);
  EXPECT_EQ(s.keys.SysopKeyboards.size(), 1u);
}

TEST_F(KeySource, AKeyboardThatHasGoneIsNoLongerRead) {
  SecondKeyboard second;
  door::AddSysopKeyboard(s, second);
  second.gone = true;
  second.keys = {term::Plain('x')};
  s.start.LocalMode = true;
  console.Type("y");
  door::PollSysopKeys(s);
  EXPECT_EQ(door::TakeSysopKey(s), term::Plain('y'));
  EXPECT_EQ(door::TakeSysopKey(s), std::nullopt);
}

TEST_F(KeySource, ALocalGameWhoseTerminalGoesEndsThroughSessionEnd) {
  LocalGame();
  console.gone = true;
  EXPECT_TRUE(Ends([&] { door::ReadAnswer(s, "Your Command: "); }));
  EXPECT_EQ(stored, 1);
  EXPECT_FALSE(maze_saved) << "nobody can answer the maze question: it counts as N";
  EXPECT_TRUE(ScreenHas("Closing the "));
}

TEST_F(KeySource, ALocalStartWhoseTerminalGoesEndsWithNothingStored) {
  LocalGame();
  s.sysop.HotKeysOn = false;
  console.gone = true;
  EXPECT_TRUE(Ends([&] { door::PollSysopKeys(s); }));
  EXPECT_EQ(stored, 0);
}

TEST_F(KeySource, ARemoteCallerPlaysOnWhenTheConsoleGoes) {
  Remote();
  console.gone = true;
  line->TypeAt(clock.Now() + 10, "go\r");
  std::string answer;
  EXPECT_FALSE(Ends([&] { answer = door::ReadAnswer(s, "? "); }));
  EXPECT_EQ(answer, "go");
  EXPECT_TRUE(s.console.Headless());
}

}  // namespace
}  // namespace door_test
