// Eight real vorrel sessions at once on one data directory, as a multi-node
// BBS runs them: each a new caller on a pseudo-terminal of its own who
// creates a player, reads whatever mail the others have left, sends a public
// message, walks about and quits. Afterwards every caller has exactly one
// record and every message is in the file exactly once.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "machine/record_file.h"
#include "tests/e2e/node_caller.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

using namespace nodes;

TEST(Nodes, EightRealSessionsAtOnceLoseAndDuplicateNothing) {
  constexpr int kSessions = 8;
  PtyHarness data;  // its directory is the BBS's data directory
  for (const char* f : {"RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"})
    data.CopyFromSource(std::string("data/") + f, f);
  WriteMazes(data, kSessions);

  std::vector<std::unique_ptr<Caller>> callers;
  for (int k = 1; k <= kSessions; ++k) callers.push_back(std::make_unique<Caller>(k, data.Dir()));
  std::vector<std::string> outcomes(kSessions);
  std::vector<std::thread> nodes;
  for (int k = 0; k < kSessions; ++k)
    nodes.emplace_back([&, k] { outcomes[k] = callers[k]->Play(); });
  for (std::thread& t : nodes) t.join();
  for (const std::string& outcome : outcomes) EXPECT_EQ(outcome, "");

  std::string users = data.ReadFile("VORREL.USR").value_or("");
  EXPECT_EQ(users.size() % kPlayerLength, 0u) << "a torn record";
  std::multiset<std::string> names;
  for (size_t at = 0; at + kPlayerLength <= users.size(); at += kPlayerLength) {
    std::string_view rec = std::string_view(users).substr(at, kPlayerLength);
    names.insert(Trimmed(machine::GetText(rec, 0, 20)));
    std::string name = Trimmed(machine::GetText(rec, 0, 20));
    EXPECT_EQ("CALLER " + std::to_string(machine::GetInt16(rec, 20)), name)
        << "the character is still in its maze";
  }
  std::multiset<std::string> expected;
  for (const auto& c : callers) expected.insert(c->Name());
  EXPECT_EQ(names, expected);

  std::string mail = data.ReadFile("VORREL.MSG").value_or("");
  EXPECT_EQ(mail.size() % kMessageLength, 0u) << "a torn message";
  std::map<std::string, int> texts;
  std::set<float> numbers;
  for (size_t at = 0; at + kMessageLength <= mail.size(); at += kMessageLength) {
    std::string_view rec = std::string_view(mail).substr(at, kMessageLength);
    ++texts[Trimmed(machine::GetText(rec, 58, 75))];
    numbers.insert(machine::GetSingle(rec, 283));
  }
  for (const auto& c : callers) EXPECT_EQ(texts["hello from " + c->Name()], 1) << c->Name();
  EXPECT_EQ(mail.size() / kMessageLength, static_cast<size_t>(kSessions));
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kSessions)) << "a message number given twice";

  std::printf(
      "nodes (real doors): sessions %d, player records expected %zu found %zu, "
      "messages expected %d found %zu\n",
      kSessions, expected.size(), users.size() / kPlayerLength, kSessions,
      mail.size() / kMessageLength);
}

// A stored character, record 1: VICTIM in room 1 of maze 1 with 300 gold,
// too weak to kill anybody (every blow of strength 1 is 1). `name` and
// `facing` make others like it.
std::string VictimRecord(const std::string& name = "VICTIM", int16_t facing = 1) {
  std::string rec(kPlayerLength, '\0');
  machine::PutText(rec, 0, 20, name);
  const int16_t fields[] = {1, 1, facing, 1, 10, 10, 10, 10, 10, 50, 0};  // maze .. level
  for (size_t i = 0; i < std::size(fields); ++i) machine::PutInt16(rec, 20 + 2 * i, fields[i]);
  machine::PutSingle(rec, 42, 300);
  machine::PutText(rec, 62, 6, "Dagger");
  machine::PutText(rec, 68, 6, "Leathr");
  machine::PutInt16(rec, 74, 20);
  machine::PutText(rec, 76, 10, "01-01-2000");
  return rec;
}

// Record `name`'s fields from the player file: {MazeInPlay, Gold, Kills}.
std::optional<std::array<float, 3>> Stored(const std::string& users, const std::string& name) {
  for (size_t at = 0; at + kPlayerLength <= users.size(); at += kPlayerLength) {
    std::string_view rec = std::string_view(users).substr(at, kPlayerLength);
    if (Trimmed(machine::GetText(rec, 0, 20)) != name) continue;
    return std::array<float, 3>{static_cast<float>(machine::GetInt16(rec, 20)),
                                machine::GetSingle(rec, 42), machine::GetSingle(rec, 54)};
  }
  return std::nullopt;
}

// Two nodes see the stored VICTIM in their start room. The first kills it
// off; the second, whose view still shows it, is told it is no longer there
// when it fights, and is paid nothing.
TEST(Nodes, ACharacterKilledOffOnOneNodeIsNoLongerThereOnTheOther) {
  PtyHarness data;
  for (const char* f : {"RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"})
    data.CopyFromSource(std::string("data/") + f, f);
  WriteMazes(data, 1);
  data.WriteFile("VORREL.USR", VictimRecord());

  Caller killer(1, data.Dir(), "KILLER"), late(2, data.Dir(), "LATECOMER");
  ASSERT_EQ(killer.Enter(1), "");
  ASSERT_NE(killer.BytesSinceMark().find("VICTIM is here!"), std::string::npos);
  ASSERT_EQ(late.Enter(1), "");
  ASSERT_NE(late.BytesSinceMark().find("VICTIM is here!"), std::string::npos);

  ASSERT_EQ(killer.Defeat("VICTIM"), "");

  int got = late.SendAndWait("F", {"VICTIM is no longer here!", "His Hpts: "});
  EXPECT_EQ(got, 0) << late.Failed("the fight with a character killed off elsewhere");
  ASSERT_TRUE(late.Await("Your Command: ")) << late.Failed("the fight's closing");
  const bool late_won = late.BytesSinceMark().find("You defeated") != std::string::npos;
  EXPECT_FALSE(late_won);
  EXPECT_EQ(late.BytesSinceMark().find("VICTIM is here!"), std::string::npos)
      << "the next view goes by the player file";

  EXPECT_EQ(killer.Quit(), "");
  EXPECT_EQ(late.Quit(), "");

  std::string users = data.ReadFile("VORREL.USR").value_or("");
  using Fields = std::array<float, 3>;
  EXPECT_EQ(Stored(users, "VICTIM"), (Fields{0, 0, 0}));
  std::optional<Fields> k = Stored(users, "KILLER");
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)[2], 1) << "one kill";
  EXPECT_GE((*k)[1], 300 + 50) << "the victim's gold and the gold found";
  EXPECT_EQ(Stored(users, "LATECOMER"), (Fields{1, 0, 0})) << "no kill, no gold";
  std::string mail = data.ReadFile("VORREL.MSG").value_or("");
  EXPECT_EQ(mail.size(), 2 * kMessageLength) << "one kill-off, announced twice";

  const bool stored = Stored(users, "VICTIM") == Fields{0, 0, 0};
  std::printf("nodes (a kill-off on two doors): victories shown %d, kill-offs stored %d\n",
              1 + (late_won ? 1 : 0), stored ? 1 : 0);
}

// Keys that draw no new view bring the announcements back: once VICTIM is
// killed off on one node, the two others, whose last views found it, no
// longer say it is here, and the line it stood on is blank again (the
// others in the room are found by the next view). Both are stored in room
// 1, which has no way north or west, facing north and west, so a step is a
// bump into the wall.
TEST(Nodes, AKilledOffCharacterIsNoLongerAnnouncedOnTheOtherNodes) {
  PtyHarness data;
  for (const char* f : {"RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"})
    data.CopyFromSource(std::string("data/") + f, f);
  WriteMazes(data, 1);
  data.WriteFile("VORREL.USR",
                 VictimRecord() + VictimRecord("LATECOMER", 1) + VictimRecord("THIRD", 4));

  Caller killer(1, data.Dir(), "KILLER"), late(2, data.Dir(), "LATECOMER"),
      third(3, data.Dir(), "THIRD");
  ASSERT_EQ(killer.Enter(1), "");
  for (Caller* watcher : {&late, &third}) {
    ASSERT_EQ(watcher->Enter(1), "");
    ASSERT_NE(watcher->BytesSinceMark().find("VICTIM is here!"), std::string::npos);
    // Before the kill-off the announcement stands at a key that draws no view.
    ASSERT_TRUE(watcher->Send("\r", "Your Command: ")) << watcher->Failed("Enter");
    ASSERT_NE(watcher->BytesSinceMark().find("VICTIM is here!"), std::string::npos);
    ASSERT_NE(watcher->Row(14).find("VICTIM is here!"), std::string::npos);
  }

  ASSERT_EQ(killer.Defeat("VICTIM"), "");

  const struct {
    const char* key;
    const char* what;
  } keys[] = {{"\r", "Enter"}, {"Z", "a key that is no command"}, {"8", "a bump into the wall"}};
  for (Caller* watcher : {&late, &third}) {
    for (const auto& k : keys) {
      ASSERT_TRUE(watcher->Send(k.key, "Your Command: ")) << watcher->Failed(k.what);
      const std::string what = watcher->Name() + ": " + k.what;
      EXPECT_EQ(watcher->BytesSinceMark().find("VICTIM is here!"), std::string::npos) << what;
      const std::string frame = "\u2551";  // the box's side, in the emulator's UTF-8
      EXPECT_EQ(watcher->Row(14).substr(0, 2 * frame.size() + 29),
                frame + std::string(29, ' ') + frame)
          << what << ": a blank line in the message box";
    }
  }

  for (Caller* c : {&killer, &late, &third}) EXPECT_EQ(c->Quit(), "");
}

}  // namespace
}  // namespace e2e
