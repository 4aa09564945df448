// Hang-ups and kills of the real vorrel in the middle of a whole game: the
// caller hangs up at each prompt in turn, and separately the door is killed
// (SIGKILL) at random moments of the same game. After each, every data file
// parses and no record is torn, and the next session resumes where the
// player record says: the maze in play without the maze list, and the room
// the record holds.
//
// VORREL_KILL_RUNS sets the kills of each kill series (25 by default, four
// series); VORREL_HANGUP_SUMMARY=1 prints a figure line per series
// (bench/hangups.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "machine/basic_text.h"
#include "machine/record_file.h"
#include "tests/e2e/data_check.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"
#include "tests/support/room_file.h"

namespace e2e {
namespace {

const char* const kDisplayFiles[] = {"INSTR.VRL", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL",
                                     "SCR2.VRL",  "WINNER.VRL",  "LOSER.VRL"};
const char* const kDataFiles[] = {"VORREL.USR", "VORREL.MSG", "MAZES.DAT", "1.MAZ", "VORREL.ERR"};

// The keys of a step that turns a new character (who faces a random way)
// east, as many right turns as it takes.
constexpr const char* kFaceEast = "(turn east)";

// A prompt of the game: the keys that answer it and what the door shows next.
struct Step {
  std::string keys;
  std::string next;
};

// A whole game of a new caller: the start-up questions, the mailbox with
// the old player's message, the title, maze 1 from the list, a message sent
// to the old player, and three steps east into the goal.
const std::vector<Step> kGame = {
    {"\r", " to continue: "},
    {" ", "Would you like instructions? (y/N) "},
    {"n", "(N/r/a): "},
    {"n", " to continue: "},
    {" ", "Maze # to run: "},
    {"1\r", "Your Command: "},
    {kFaceEast, "Your Command: "},
    {"M", "for ALL): "},
    {"OLD TIMER\r", "1> "},
    {"Hello there\r", "2> "},
    {"line two\r", "3> "},
    {"line three\r", "(Y/n/Abort): "},
    {"y", "Your Command: "},
    {"8", "Your Command: "},
    {"8", "Your Command: "},
    {"8", "Congradulations - You WON!"},
};
constexpr const char* kFirstPrompt = "Continue anyway? (Y/n) ";

// The data directory every game starts from: the maze 1 -- 2 -- 3 -- 4
// (start 1, goal 4), an old player without a maze, one public message.
void PrepareData(const PtyHarness& h) {
  for (const char* f : kDisplayFiles) h.CopyFromSource(std::string("data/") + f, f);
  h.WriteDoorFiles();
  h.WriteFile("MAZES.DAT", machine::PadRight("LITTLE ROW", 30));
  h.WriteFile("1.MAZ", test_support::RoomFileBytes(test_support::RoomsInARow(4)));

  std::string old(88, ' ');
  machine::PutText(old, 0, 20, "OLD TIMER");
  for (size_t at = 20; at < 42; at += 2) machine::PutInt16(old, at, 0);
  machine::PutInt16(old, 26, 12);
  machine::PutInt16(old, 38, 40);
  for (size_t at = 42; at < 62; at += 4) machine::PutSingle(old, at, 0);
  machine::PutText(old, 62, 6, "Dagger");
  machine::PutText(old, 68, 6, "Leathr");
  machine::PutInt16(old, 74, 20);
  machine::PutText(old, 76, 10, "01-01-1990");
  machine::PutInt16(old, 86, 0);
  h.WriteFile("VORREL.USR", old);

  std::string msg(287, ' ');
  machine::PutText(msg, 0, 20, "ALL");
  machine::PutText(msg, 20, 20, "OLD TIMER");
  machine::PutText(msg, 40, 8, "10:00:00");
  machine::PutText(msg, 48, 10, "06-13-1991");
  machine::PutText(msg, 58, 75, "Welcome to the maze.");
  machine::PutSingle(msg, 283, 1);
  h.WriteFile("VORREL.MSG", msg);
}

// The caller's record as the file holds it: maze in play and room; nullopt
// when the caller has no record yet.
struct Position {
  int maze = 0, room = 0;
};
std::optional<Position> CallerRecord(const PtyHarness& h) {
  std::string file = h.ReadFile("VORREL.USR").value_or("");
  for (size_t at = 0; at + 88 <= file.size(); at += 88) {
    std::string_view rec = std::string_view(file).substr(at, 88);
    if (machine::TrimRight(machine::GetText(rec, 0, 20)) == "JOE CALLER")
      return Position{machine::GetInt16(rec, 20), machine::GetInt16(rec, 22)};
  }
  return std::nullopt;
}

class HangUpGame : public ::testing::Test {
 protected:
  // Right turns from the facing the last view showed to east.
  static std::string TurnsToEast(const std::string& shown) {
    const char* const words[] = {"North", "East", "South", "West"};
    size_t best = 0;
    int facing = 1;
    for (int f = 0; f < 4; ++f) {
      size_t at = shown.rfind(words[f]);
      if (at != std::string::npos && at >= best) best = at, facing = f;
    }
    return std::string(static_cast<size_t>((1 - facing + 4) % 4), '6');
  }

  // Plays the game's steps before `upto` (all of them for kGame.size()).
  // False when a prompt did not come.
  static bool PlayUpTo(PtyHarness& h, size_t upto) {
    if (!h.WaitForBytes(kFirstPrompt)) return false;
    for (size_t i = 0; i < upto && i < kGame.size(); ++i) {
      std::string keys = kGame[i].keys;
      if (keys == kFaceEast) {
        // One turn a prompt: the command loop reads no keys typed ahead.
        std::string turns = TurnsToEast(h.BytesSinceMark());
        if (turns.empty()) continue;
        for (size_t t = 1; t < turns.size(); ++t) {
          h.Mark();
          h.SendKeys("6");
          if (!h.WaitForBytes(kGame[i].next)) return false;
        }
        keys = "6";
      }
      h.Mark();
      h.SendKeys(keys);
      if (!h.WaitForBytes(kGame[i].next)) {
        ADD_FAILURE() << "no \"" << kGame[i].next << "\" after step " << i << " (" << keys << ")";
        return false;
      }
    }
    return true;
  }

  // Checks the files `h` left: every one parses; the old player's record
  // and message are untouched. True when nothing is damaged.
  static bool FilesSound(const PtyHarness& h, const data_check::Snapshot& before) {
    data_check::Snapshot after = data_check::Take(h.Dir());
    std::vector<std::string> problems = data_check::Problems(after);
    EXPECT_TRUE(problems.empty()) << data_check::Joined(problems);
    EXPECT_EQ(after["VORREL.USR"].substr(0, 88), before.at("VORREL.USR"));
    EXPECT_EQ(after["1.MAZ"], before.at("1.MAZ")) << "a remote game never stores the maze";
    EXPECT_FALSE(h.ReadFile("VORREL.ERR")) << *h.ReadFile("VORREL.ERR");
    return problems.empty() && after["VORREL.USR"].substr(0, 88) == before.at("VORREL.USR");
  }

  // The next call in a copy of `h`'s files: it must resume the record's maze
  // without the maze list, and quitting at once stores the same room.
  static void ExpectResume(const PtyHarness& h) {
    std::optional<Position> stored = CallerRecord(h);
    PtyHarness next;
    PrepareData(next);
    for (const char* f : kDataFiles) {
      if (auto bytes = h.ReadFile(f)) next.WriteFile(f, *bytes);
    }
    next.Start("DOOR.CFG", {}, {{"VORREL_SEED", "7"}});
    // Whatever the mail holds: the list when no maze was stored, else the
    // stored maze without the list.
    if (!stored || stored->maze == 0) {
      EXPECT_TRUE(PlayTo(next, Prompt::kMazeList));
      next.HangUp();
      EXPECT_TRUE(next.WaitForExit());
      return;
    }
    ASSERT_TRUE(PlayToRoomPrompt(next, {.maze = ""}));
    next.Mark();
    next.SendKeys("Q");
    EXPECT_EQ(AnswerPausesUntilExit(next), 0) << next.Describe();
    std::optional<Position> resumed = CallerRecord(next);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->maze, stored->maze);
    // Room 0 is a new game's record before its first view: the start room.
    EXPECT_EQ(resumed->room, stored->room == 0 ? 1 : stored->room);
  }
};

TEST_F(HangUpGame, TheCallerHangsUpAtEachPromptInTurn) {
  int runs = 0, damaged = 0;
  for (size_t at = 0; at <= kGame.size(); ++at) {
    SCOPED_TRACE("hang-up at prompt " + std::to_string(at));
    PtyHarness h;
    PrepareData(h);
    data_check::Snapshot before = data_check::Take(h.Dir());
    h.Start("DOOR.CFG", {}, {{"VORREL_SEED", "1991"}});
    ASSERT_TRUE(PlayUpTo(h, at)) << h.Describe();
    h.HangUp();
    ASSERT_TRUE(h.WaitForExit()) << "the door outlives its caller";
    ++runs;
    if (!FilesSound(h, before)) ++damaged;
    ExpectResume(h);
  }
  if (std::getenv("VORREL_HANGUP_SUMMARY"))
    std::printf("hang-ups at each prompt: runs %d, damaged files %d\n", runs, damaged);
}

class KillGame : public HangUpGame, public ::testing::WithParamInterface<int> {};

TEST_P(KillGame, KilledAtRandomMoments) {
  int kills = 25;
  if (const char* k = std::getenv("VORREL_KILL_RUNS")) kills = std::atoi(k);
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  int runs = 0, damaged = 0;
  for (int run = 0; run < kills; ++run) {
    // A moment: some steps in, the next keys sent, then up to 20 ms more.
    const size_t steps = rng() % (kGame.size() + 1);
    const int delay_us = static_cast<int>(rng() % 20000);
    SCOPED_TRACE("kill after step " + std::to_string(steps) + " and " + std::to_string(delay_us) +
                 " us");
    PtyHarness h;
    PrepareData(h);
    data_check::Snapshot before = data_check::Take(h.Dir());
    h.Start("DOOR.CFG", {}, {{"VORREL_SEED", "1991"}});
    ASSERT_TRUE(PlayUpTo(h, steps)) << h.Describe();
    if (steps < kGame.size()) h.SendKeys(kGame[steps].keys);
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(h.Pid(), SIGKILL);
    ASSERT_TRUE(h.WaitForExit());
    ++runs;
    if (!FilesSound(h, before)) ++damaged;
    ExpectResume(h);
  }
  if (std::getenv("VORREL_HANGUP_SUMMARY"))
    std::printf("kills series %d: runs %d, damaged files %d\n", GetParam(), runs, damaged);
}

INSTANTIATE_TEST_SUITE_P(Series, KillGame, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace e2e
