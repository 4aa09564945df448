// Several nodes on one data directory: door sessions in processes of their
// own (as a multi-node BBS runs them) creating players, writing mail and
// storing their records all at once; a kill-off made by another node while
// its victim plays; and a lock held by a stuck node.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "door/session.h"
#include "door/start_up.h"
#include "machine/basic_text.h"
#include "machine/caller_line.h"
#include "machine/clock.h"
#include "machine/data_lock.h"
#include "machine/errors.h"
#include "machine/random.h"
#include "machine/record_file.h"
#include "machine/shell.h"
#include "players/data_hold.h"
#include "players/messages.h"
#include "players/player_file.h"
#include "players/players.h"
#include "term/console.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"

namespace {

using machine::TrimRight;

// One remote caller's door session on the data directory.
struct Node : test_support::FakeMachine<> {
  Node(const std::string& dir, const std::string& name)
      : FakeMachine(test_support::FakeClock{1991, 6, 14, 20, 0, 0}) {
    door::SetPlainMode(s);
    s.PortOpen = true;
    s.caller.SendLineFeed = true;
    s.PlayerName = name;
    s.sysop.TimeLimitEnd = door::Now(clock) + std::chrono::hours{10};
    auto fake = std::make_unique<test_support::FakeLine>();
    fake->hang_up_when_empty = true;
    line = fake.get();
    s.line = std::move(fake);
    p.Directory = dir;
  }

  test_support::FakeLine* line = nullptr;
  players::PlayerContext p;
};

class Nodes : public ::testing::Test {
 protected:
  Nodes() {
    unsetenv("VORREL_COSYSOP");
    char pattern[] = "/tmp/vorrel-nodes-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  ~Nodes() override { std::filesystem::remove_all(dir); }

  std::string Get(const std::string& name) const {
    return machine::ReadWholeFile(dir + "/" + name).value_or("");
  }

  // Runs `node(k)` for k = 0 .. n - 1, each in a forked process. `before`
  // runs in every process first; all then start `node` together, released
  // at once when the parent closes the pipe they wait on. Returns how many
  // processes failed.
  int RunNodes(int n, const std::function<void(int, Node&)>& before,
               const std::function<void(int, Node&)>& node,
               const std::function<std::string(int)>& name) {
    int gate[2];
    if (::pipe(gate) != 0) return n;
    std::vector<pid_t> children;
    for (int k = 0; k < n; ++k) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(gate[1]);
        int status = 0;
        try {
          Node me(dir, name(k));
          // The nodes wait for the data lock in real time, as real doors
          // do, or a wait would give up while another still held it.
          me.clock.real_sleeps = true;
          before(k, me);
          char c;
          while (::read(gate[0], &c, 1) > 0) {
          }
          node(k, me);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "node %d: %s\n", k, e.what());
          status = 1;
        } catch (...) {
          std::fprintf(stderr, "node %d: the session ended early\n", k);
          status = 1;
        }
        ::_exit(status);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int failed = 0;
    for (pid_t pid : children) {
      int st = 0;
      if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) ++failed;
    }
    return failed;
  }

  std::string dir;
};

// Eight sessions of new callers at once. All read the roster before any has
// written (the moment that used to hand one record number to every node),
// then each creates its record, writes ten public messages and stores its
// record after each one.
TEST_F(Nodes, EightSessionsAtOnceLoseAndDuplicateNothing) {
  constexpr int kSessions = 8, kRounds = 10, kFreeSlots = 5;
  auto name = [](int k) { return "NODE " + std::to_string(k + 1); };
  // Free slots left by deleted messages: they are taken first, once each.
  std::string free_slots;
  for (int n = 1; n <= kFreeSlots; ++n) {
    players::MessageRecord m;
    m.MessageTo = players::kEmptySlot;
    m.MessageNumber = static_cast<float>(n);
    free_slots += players::EncodeMessage(m);
  }
  machine::ReplaceFile(dir + "/" + players::kMessageFileName, free_slots);

  int failed = RunNodes(
      kSessions, [](int, Node& n) { players::LoadRoster(n.s, n.p); },
      [](int k, Node& n) {
        players::SessionStartChecks(n.s, n.p);
        for (int i = 1; i <= kRounds; ++i) {
          players::StoreMessageTo(n.s, n.p, "ALL", n.p.Me.PlayerName,
                                  "node " + std::to_string(k) + " message " + std::to_string(i), "",
                                  "");
          n.p.Me.MazeInPlay = 1;
          n.p.Me.Points = static_cast<float>(i);
          n.s.StorePlayer();
        }
      },
      name);
  ASSERT_EQ(failed, 0);

  std::string users = Get(players::kPlayerFileName);
  ASSERT_EQ(users.size() % players::kPlayerRecordLength, 0u) << "a torn record";
  std::multiset<std::string> names;
  for (size_t at = 0; at < users.size(); at += players::kPlayerRecordLength) {
    players::PlayerRecord r =
        players::DecodePlayer(std::string_view(users).substr(at, players::kPlayerRecordLength));
    names.insert(TrimRight(r.PlayerName));
    EXPECT_EQ(r.Points, kRounds) << r.PlayerName << ": the last store is the one kept";
  }
  const std::multiset<std::string> expected_names = {"NODE 1", "NODE 2", "NODE 3", "NODE 4",
                                                     "NODE 5", "NODE 6", "NODE 7", "NODE 8"};
  EXPECT_EQ(names, expected_names);

  std::string mail = Get(players::kMessageFileName);
  ASSERT_EQ(mail.size() % players::kMessageRecordLength, 0u) << "a torn message";
  std::map<std::string, int> texts;
  std::set<float> numbers;
  int records = 0;
  for (size_t at = 0; at < mail.size(); at += players::kMessageRecordLength, ++records) {
    players::MessageRecord m =
        players::DecodeMessage(std::string_view(mail).substr(at, players::kMessageRecordLength));
    EXPECT_EQ(TrimRight(m.MessageTo), "ALL") << "slot " << records + 1;
    ++texts[TrimRight(m.MessageLine1)];
    numbers.insert(m.MessageNumber);
  }
  constexpr int kMessages = kSessions * kRounds;
  EXPECT_EQ(records, kMessages) << "every free slot reused, the rest appended";
  EXPECT_EQ(texts.size(), static_cast<size_t>(kMessages)) << "a message lost or overwritten";
  for (const auto& [text, count] : texts) EXPECT_EQ(count, 1) << text;
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kMessages)) << "a message number given twice";
  EXPECT_EQ(*numbers.begin(), kFreeSlots + 1);
  EXPECT_EQ(*numbers.rbegin(), kFreeSlots + kMessages);

  std::printf(
      "nodes (forked sessions): sessions %d, player records expected %zu found %zu, "
      "messages expected %d found %zu\n",
      kSessions, expected_names.size(), users.size() / players::kPlayerRecordLength, kMessages,
      texts.size());
}

// A character killed off by another node while its own session plays: the
// session's store keeps the kill (no maze, no gold) and says so, and takes
// everything else from the session. A store with no kill in between writes
// the session's values as they are.
TEST_F(Nodes, AKillOffByAnotherNodeStandsWhenTheVictimStores) {
  struct Case {
    bool killed;
    int maze;
    float gold;
    bool told;
  };
  for (const Case& c : {Case{true, 0, 0, true}, Case{false, 1, 150, false}}) {
    std::filesystem::remove(dir + "/" + players::kPlayerFileName);
    players::PlayerRecord stored;
    stored.PlayerName = "VICTIM";
    stored.MazeInPlay = 1;
    stored.Gold = 100;
    machine::ReplaceFile(dir + "/" + players::kPlayerFileName, players::EncodePlayer(stored));

    Node victim(dir, "VICTIM");
    players::LoadRoster(victim.s, victim.p);
    players::SessionStartChecks(victim.s, victim.p);
    victim.p.Me.Gold = 150;
    victim.p.Me.Points = 40;
    victim.p.Me.CurrentRoom = 7;

    if (c.killed) {
      Node killer(dir, "KILLER");
      players::PlayerRecord r = players::ReadOtherPlayer(killer.s, killer.p, 1);
      r.MazeInPlay = 0;
      r.Gold = 0;
      players::WriteOtherPlayer(killer.s, killer.p, 1, r);
    }
    victim.line->TakeSent();
    victim.s.StorePlayer();

    players::PlayerRecord after = players::ReadOtherPlayer(victim.s, victim.p, 1);
    EXPECT_EQ(after.MazeInPlay, c.maze) << "killed " << c.killed;
    EXPECT_EQ(after.Gold, c.gold) << "killed " << c.killed;
    EXPECT_EQ(after.Points, 40) << "killed " << c.killed;
    EXPECT_EQ(after.CurrentRoom, 7) << "killed " << c.killed;
    EXPECT_EQ(victim.p.Me.MazeInPlay, c.maze) << "the session goes on as the record says";
    EXPECT_EQ(
        victim.line->TakeSent().find(
            "Another player killed off your character while you played!") != std::string::npos,
        c.told);

    // Once learnt, the kill is not reported again at the next store.
    victim.s.StorePlayer();
    EXPECT_EQ(victim.line->TakeSent().find("killed off"), std::string::npos);
  }
}

// A record set aside while a stuck node held the lock is merged by the next
// hold: as the session's own store would have been, a kill-off made
// meanwhile stands; a torn last entry is left out; the side file goes.
TEST_F(Nodes, ARecordSetAsideIsMergedByTheNextHoldAsItsStoreWouldHaveBeen) {
  for (const bool killed : {true, false}) {
    players::PlayerRecord stored;
    stored.PlayerName = machine::PadRight("VICTIM", 20);
    stored.MazeInPlay = 1;
    stored.Gold = 100;
    machine::ReplaceFile(dir + "/" + players::kPlayerFileName, players::EncodePlayer(stored));
    players::PlayerRecord mine = stored;
    mine.Gold = 150;
    mine.Points = 40;
    players::SetAside(dir, 1, stored, mine);
    players::PlayerRecord torn = mine;
    torn.Points = 99;
    machine::AppendToFile(dir + "/" + players::kSetAsideFileName,
                          std::string(4, '\0') + players::EncodePlayer(torn));
    if (killed) {
      players::PlayerRecord dead = stored;
      dead.MazeInPlay = 0;
      dead.Gold = 0;
      machine::ReplaceFile(dir + "/" + players::kPlayerFileName, players::EncodePlayer(dead));
    }

    Node next(dir, "NEXT");
    { players::DataHold hold(next.s, dir); }
    const players::PlayerRecord after = players::DecodePlayer(Get(players::kPlayerFileName));
    EXPECT_EQ(after.MazeInPlay, killed ? 0 : 1) << "killed " << killed;
    EXPECT_EQ(after.Gold, killed ? 0 : 150) << "killed " << killed;
    EXPECT_EQ(after.Points, 40) << "killed " << killed;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + players::kSetAsideFileName));
  }
}

// A caller's line that lets another node act at the moment the caller
// presses a key, before the door reads it.
class LineWithAMoment final : public machine::CallerLine {
 public:
  void Write(std::string_view bytes) override { sent.append(bytes); }
  int BytesWaiting() override { return static_cast<int>(keys.size() - at); }
  std::optional<uint8_t> ReadByte() override {
    if (at >= keys.size()) {
      carrier = false;
      return std::nullopt;
    }
    if (at == moment_at && moment) std::exchange(moment, nullptr)();
    return static_cast<uint8_t>(keys[at++]);
  }
  bool Carrier() override { return carrier; }
  void RaiseDtr() override {}
  void Close() override {}
  int PollFd() const override { return -1; }

  std::string keys, sent;
  size_t at = 0, moment_at = 0;
  std::function<void()> moment;
  bool carrier = true;
};

// Two nodes show one message; the first deletes it and the slot is filled
// anew with another message before the second caller's delete arrives. The
// new message stays.
TEST_F(Nodes, ADeleteLeavesASlotFilledAnewByAnotherNode) {
  players::MessageRecord old;
  old.MessageTo = "BOB";
  old.MessageFrom = "ALICE";
  old.MessageLine1 = "the old one";
  old.MessageNumber = 1;
  machine::ReplaceFile(dir + "/" + players::kMessageFileName, players::EncodeMessage(old));
  machine::ReplaceFile(dir + "/" + players::kPlayerFileName, [] {
    players::PlayerRecord bob;
    bob.PlayerName = "BOB";
    return players::EncodePlayer(bob);
  }());

  Node bob(dir, "BOB");
  auto line = std::make_unique<LineWithAMoment>();
  LineWithAMoment* keys = line.get();
  bob.s.line = std::move(line);
  bob.p.Me.PlayerName = machine::PadRight("BOB", 20);
  keys->keys = "D";
  keys->moment = [&] {
    players::MessageRecord freed = old;
    freed.MessageTo = players::kEmptySlot;
    machine::RecordFile(dir + "/" + players::kMessageFileName, players::kMessageRecordLength)
        .Write(1, players::EncodeMessage(freed));
    Node other(dir, "CAROL");
    players::StoreMessageTo(other.s, other.p, "ALL", "CAROL", "the new one", "", "");
  };
  try {
    players::CheckMailbox(bob.s, bob.p);
  } catch (const door::SessionOver&) {
  }
  ASSERT_EQ(keys->moment, nullptr) << "the delete key was never read";

  std::string mail = Get(players::kMessageFileName);
  ASSERT_EQ(mail.size(), players::kMessageRecordLength) << "the new message took the free slot";
  players::MessageRecord now = players::DecodeMessage(mail);
  EXPECT_EQ(TrimRight(now.MessageTo), "ALL");
  EXPECT_EQ(TrimRight(now.MessageLine1), "the new one");
  EXPECT_EQ(now.MessageNumber, 2);
}

// A node stuck holding the lock: another waits for it as long as a prompt
// waits for the caller, telling the caller why, then gives up with error 70
// naming the holder; once the lock is free it gets through at once.
TEST_F(Nodes, AHeldLockIsWaitedForBoundedly) {
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(held[0]);
    ::close(release[1]);
    {
      machine::DataLock lock(dir);
      (void)!::write(held[1], "x", 1);
      char c;
      (void)!::read(release[0], &c, 1);
    }
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char c;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ::close(held[0]);

  try {
    machine::DataLock lock(dir, std::chrono::milliseconds(50));
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const machine::FileError& e) {
    EXPECT_EQ(e.number, machine::err::kPermissionDenied);
  }

  {
    Node node(dir, "PATIENT");
    players::LoadRoster(node.s, node.p);
    const int64_t began = node.clock.Now();
    try {
      players::SessionStartChecks(node.s, node.p);
      ADD_FAILURE() << "the lock was had while another held it";
    } catch (const machine::LockHeld& e) {
      EXPECT_EQ(e.number, machine::err::kPermissionDenied);
      EXPECT_EQ(e.holder, pid) << e.what();
      EXPECT_EQ(e.Reason(), "the data files are held by another node (process " +
                                std::to_string(pid) + ") for too long");
    }
    EXPECT_GE(node.clock.Now() - began, 5 * 60) << "as long as a prompt waits";
    EXPECT_LE(node.clock.Now() - began, 5 * 60 + 2);
    const std::string sent = node.line->TakeSent();
    EXPECT_NE(sent.find("\x1b[s\x1b[24;1HAnother node is using the game's files; please wait..."
                        "\x1b[K\x1b[u"),
              std::string::npos)
        << "told on the bottom row";
    EXPECT_NE(sent.find("\x1b[s\x1b[24;1H\x1b[K\x1b[u"), std::string::npos) << "and taken away";
    EXPECT_EQ(Get(players::kPlayerFileName).size(), 0u);
  }

  ::close(release[1]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  Node node(dir, "PATIENT");
  players::LoadRoster(node.s, node.p);
  EXPECT_NO_THROW(players::SessionStartChecks(node.s, node.p));
  EXPECT_EQ(Get(players::kPlayerFileName).size(), players::kPlayerRecordLength);
}

// A data directory the door may not create files in, and no lock file in it
// yet: the sysop is told of a permission, not of a missing file. Tried as an
// unprivileged user, since root may create files anywhere.
TEST_F(Nodes, ALockFileThatCannotBeMadeIsAPermissionError) {
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    try {
      machine::DataLock lock(dir, std::chrono::milliseconds(50));
      ::_exit(91);
    } catch (const machine::FileError& e) {
      ::_exit(e.number);
    }
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ::chmod(dir.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), machine::err::kPermissionDenied);
}

}  // namespace
