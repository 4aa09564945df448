// Nodes that get in each other's way on one data directory, run as real
// doors: a node stopped while it holds the data lock (as job control, a
// debugger or a paused machine stops one), one player calling on two nodes
// at once, and a player's stored character fought on one node while the
// player plays on another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "machine/record_file.h"
#include "tests/e2e/node_caller.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

using namespace nodes;

constexpr const char* kBusyNote = "Another node is using the game's files; please wait...";

// A process that takes the data lock and stops itself at once, holding it,
// until it is continued; then it lets go and ends.
class StoppedHolder {
 public:
  explicit StoppedHolder(const std::string& dir) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the test's but the pipe: a caller's line held open here
      // would never hang up.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1]) ::close(fd);
      const int fd = ::open((dir + "/VORREL.LCK").c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    held_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    int st = 0;
    held_ = held_ && ::waitpid(pid_, &st, WUNTRACED) == pid_ && WIFSTOPPED(st);
  }
  ~StoppedHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }
  // Continues the holder and waits until it has let go and ended.
  void Continue() {
    ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// The stored fields of `name`'s record that the tests look at.
struct Stored {
  int maze = -1, room = -1, plays = -1;
  float moves = -1, gold = -1;
  bool operator==(const Stored&) const = default;
};
std::optional<Stored> RecordOf(const PtyHarness& data, const std::string& name) {
  const std::string users = data.ReadFile("VORREL.USR").value_or("");
  for (size_t at = 0; at + kPlayerLength <= users.size(); at += kPlayerLength) {
    const std::string_view rec = std::string_view(users).substr(at, kPlayerLength);
    if (Trimmed(machine::GetText(rec, 0, 20)) != name) continue;
    return Stored{machine::GetInt16(rec, 20), machine::GetInt16(rec, 22),
                  machine::GetInt16(rec, 86), machine::GetSingle(rec, 50),
                  machine::GetSingle(rec, 42)};
  }
  return std::nullopt;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class BusyNodes : public ::testing::Test {
 protected:
  BusyNodes() {
    for (const char* f : {"RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"})
      data.CopyFromSource(std::string("data/") + f, f);
    WriteMazes(data, 2);
  }
  // Into maze 1 and a walk whose steps only the end's store keeps.
  void EnterAndWalk(Caller& c) {
    ASSERT_EQ(c.Enter(1), "");
    for (const char* key : {"6", "8", "2", "8"}) ASSERT_TRUE(c.Send(key, "Your Command: "));
  }
  PtyHarness data;  // its directory is the BBS's data directory
};

// A node stopped for 20 seconds while it holds the lock, twice the wait that
// used to end the other node's session: the caller is told to wait, then
// plays on, and the message and the record are stored.
TEST_F(BusyNodes, ACallerWaitsOutAStoppedNodeAndPlaysOn) {
  Caller joe(1, data.Dir(), "JOE");
  EnterAndWalk(joe);
  StoppedHolder holder(data.Dir());
  ASSERT_TRUE(holder.Held());
  const auto stopped = std::chrono::steady_clock::now();

  ASSERT_EQ(joe.WriteMessage("sent while a node was stopped"), "");
  joe.Harness().Mark();
  joe.Harness().SendKeys("Y");
  ASSERT_TRUE(joe.Harness().WaitForText(kBusyNote, 5000)) << joe.Failed("the wait");
  EXPECT_EQ(joe.Harness().Row(24), kBusyNote) << "on the bottom row";
  std::this_thread::sleep_until(stopped + std::chrono::seconds(20));
  ASSERT_TRUE(joe.Harness().Running()) << joe.Failed("the wait's end");
  holder.Continue();

  ASSERT_TRUE(joe.Await("Your Command: ")) << joe.Failed("the message after the wait");
  EXPECT_EQ(joe.BytesSinceMark().find("Error"), std::string::npos) << joe.Failed("no error");
  EXPECT_EQ(joe.Harness().Row(24), "") << "the note is taken away";
  ASSERT_TRUE(joe.Send("8", "Your Command: ")) << joe.Failed("playing on");
  EXPECT_EQ(joe.Quit(), "");

  EXPECT_EQ(CountOf(data.ReadFile("VORREL.MSG").value_or(""), "sent while a node was stopped"), 1);
  const std::optional<Stored> joes = RecordOf(data, "JOE");
  ASSERT_TRUE(joes);
  EXPECT_EQ(joes->maze, 1);
  EXPECT_GT(joes->moves, 0) << "the end's store";
  EXPECT_FALSE(data.ReadFile("VORREL.ERR"));
}

// A caller who hangs up while the door waits for a stopped node: the wait
// ends with the call, as any wait does.
TEST_F(BusyNodes, AHangUpEndsTheWait) {
  Caller joe(1, data.Dir(), "JOE");
  ASSERT_EQ(joe.Enter(1), "");
  StoppedHolder holder(data.Dir());
  ASSERT_TRUE(holder.Held());
  ASSERT_EQ(joe.WriteMessage("never sent"), "");
  joe.Harness().SendKeys("Y");
  ASSERT_TRUE(joe.Harness().WaitForText(kBusyNote, 5000)) << joe.Failed("the wait");
  joe.Harness().HangUp();
  EXPECT_EQ(joe.Harness().WaitForExit(3000), 0) << "ended by the hang-up, not the lock";
}

// A node stopped past the caller's idle limit (five minutes, on a clock
// sped up sixty times): one error, logged once with the holder named, the
// record set aside at the end and merged by the next door to take the lock.
TEST_F(BusyNodes, ANodeStoppedPastTheIdleLimitEndsOnceAndTheRecordIsMergedLater) {
  Caller joe(1, data.Dir(), "JOE", {"faketime", "-f", "+0 x60"});
  EnterAndWalk(joe);
  const std::optional<Stored> before = RecordOf(data, "JOE");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->moves, 0) << "the walk is not stored yet";
  StoppedHolder holder(data.Dir());
  ASSERT_TRUE(holder.Held());

  ASSERT_EQ(joe.WriteMessage("lost with the stuck node"), "");
  joe.Harness().Mark();
  joe.Harness().SendKeys("Y");
  ASSERT_TRUE(joe.Harness().WaitForText(kBusyNote, 5000)) << joe.Failed("the wait");
  ASSERT_TRUE(joe.Await("Error  70 in line  300")) << joe.Failed("the error");
  EXPECT_NE(joe.BytesSinceMark().find("Another node has held the game's files for too long"),
            std::string::npos);
  EXPECT_EQ(joe.Ended(), 0) << joe.Failed("the end");
  EXPECT_EQ(CountOf(joe.Harness().Raw(), "Error  70"), 1) << "one error";

  const std::string log = data.ReadFile("VORREL.ERR").value_or("");
  EXPECT_EQ(CountOf(log, "\r\n"), 1) << log;
  EXPECT_NE(log.find("ERROR 70 at line 300"), std::string::npos) << log;
  EXPECT_NE(log.find("the data files are held by another node (process " +
                     std::to_string(holder.Pid()) + ") for too long"),
            std::string::npos)
      << log;
  EXPECT_TRUE(data.ReadFile("VORREL.USR.pending")) << "the record set aside";
  EXPECT_EQ(RecordOf(data, "JOE"), before) << "the player file was not touched";

  holder.Continue();
  Caller next(2, data.Dir(), "NEXT");
  ASSERT_EQ(next.Enter(2), "");
  EXPECT_FALSE(data.ReadFile("VORREL.USR.pending")) << "merged and removed";
  const std::optional<Stored> merged = RecordOf(data, "JOE");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->maze, 1);
  EXPECT_GT(merged->moves, 0) << "the walk is kept";
  EXPECT_EQ(next.Quit(), "");
}

// A new caller while a node is stuck on the files (the idle limit on a clock
// sped up sixty times): told to wait, then refused, and the sysop is told
// what is wrong, not that the files cannot be written.
TEST_F(BusyNodes, AStartRefusedForAStuckNodeSaysSo) {
  StoppedHolder holder(data.Dir());
  ASSERT_TRUE(holder.Held());
  Caller joe(1, data.Dir(), "JOE", {"faketime", "-f", "+0 x60"});
  ASSERT_EQ(joe.Begin(), "");
  ASSERT_TRUE(joe.Harness().WaitForText(kBusyNote, 5000)) << joe.Failed("the wait");
  EXPECT_EQ(joe.Ended(), 1) << joe.Failed("the refusal");
  const std::string said = joe.Harness().DoorStderr();
  EXPECT_NE(said.find("vorrel: the data files are held by another node (process " +
                      std::to_string(holder.Pid()) + ") for too long"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("write access"), std::string::npos) << said;
  EXPECT_FALSE(data.ReadFile("VORREL.USR")) << "no record made";
}

// The same player on a second node while the first plays is sent back
// without playing or storing; the first node killed outright still lets
// the player in again.
TEST_F(BusyNodes, ASecondSessionOfOnePlayerIsSentBackUntilTheFirstIsGone) {
  Caller first(1, data.Dir(), "JOE");
  ASSERT_EQ(first.Enter(1), "");
  const std::string users = data.ReadFile("VORREL.USR").value_or("");

  Caller second(2, data.Dir(), "joe");
  ASSERT_EQ(second.Begin(), "");
  ASSERT_TRUE(second.Await("You are already playing on another node")) << second.Failed("refusal");
  EXPECT_EQ(second.Ended(), 0);
  EXPECT_EQ(second.Harness().Raw().find("Maze # to run: "), std::string::npos) << "no play";
  EXPECT_EQ(data.ReadFile("VORREL.USR").value_or(""), users) << "nothing stored";

  first.Harness().Signal(SIGKILL);
  ASSERT_TRUE(first.Harness().WaitForExit(kWait));
  Caller third(3, data.Dir(), "JOE");
  ASSERT_EQ(third.Enter(1), "") << "the killed node's lock went with it";
  EXPECT_EQ(third.Quit(), "");
  const std::optional<Stored> joes = RecordOf(data, "JOE");
  ASSERT_TRUE(joes);
  EXPECT_EQ(joes->plays, 2) << "the first call and the third";
}

// ALPHA plays on one node while BRAVO, on another, meets ALPHA's stored
// character: it cannot be fought while ALPHA is out on the adventure, so
// nothing ALPHA's session wins is lost to a kill-off of the stored one.
// Once ALPHA has left, the stored character is there to fight again.
TEST_F(BusyNodes, APlayerInASessionElsewhereCannotBeFought) {
  // ALPHA's character in room 1 of maze 1, too weak to kill anybody.
  std::string rec(kPlayerLength, '\0');
  machine::PutText(rec, 0, 20, "ALPHA");
  const int16_t fields[] = {1, 1, 1, 1, 10, 10, 10, 10, 10, 50, 0};  // maze .. level
  for (size_t i = 0; i < std::size(fields); ++i) machine::PutInt16(rec, 20 + 2 * i, fields[i]);
  machine::PutText(rec, 62, 6, "Dagger");
  machine::PutText(rec, 68, 6, "Leathr");
  machine::PutInt16(rec, 74, 20);
  machine::PutText(rec, 76, 10, "01-01-2000");
  data.WriteFile("VORREL.USR", rec);

  Caller alpha(1, data.Dir(), "ALPHA"), bravo(2, data.Dir(), "BRAVO");
  ASSERT_EQ(alpha.Enter(1), "");
  ASSERT_EQ(bravo.Enter(1), "");
  ASSERT_NE(bravo.BytesSinceMark().find("ALPHA is here!"), std::string::npos);

  const int got = bravo.SendAndWait("F", {"ALPHA is away on another adventure", "His Hpts: "});
  EXPECT_EQ(got, 0) << bravo.Failed("the fight with a player who is playing");
  ASSERT_TRUE(bravo.Await("Your Command: ")) << bravo.Failed("the closing");
  EXPECT_EQ(bravo.BytesSinceMark().find("You defeated"), std::string::npos);
  ASSERT_TRUE(alpha.Send("8", "Your Command: ")) << alpha.Failed("playing on");
  EXPECT_EQ(alpha.BytesSinceMark().find("killed off"), std::string::npos);
  EXPECT_EQ(alpha.Quit(), "");
  const std::optional<Stored> alphas = RecordOf(data, "ALPHA");
  ASSERT_TRUE(alphas);
  EXPECT_EQ(alphas->maze, 1) << "still in the maze";

  ASSERT_TRUE(bravo.Send("\r", "Your Command: "));
  EXPECT_EQ(bravo.SendAndWait("F", {"His Hpts: ", "is away on another adventure"}), 0)
      << bravo.Failed("the fight once ALPHA has left");
  const std::string mail = data.ReadFile("VORREL.MSG").value_or("");
  EXPECT_EQ(mail.find("killed"), std::string::npos) << "no kill-off while ALPHA played";
}

}  // namespace
}  // namespace e2e
