// Real vorrel sessions on nodes of their own that share one data directory,
// as a multi-node BBS runs them: a caller per node on a pseudo-terminal of
// its own, played step by step, and mazes in which a walk never ends.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "machine/record_file.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"
#include "tests/support/room_file.h"

namespace e2e {
namespace nodes {

constexpr size_t kPlayerLength = 88;
constexpr size_t kMessageLength = 287;
constexpr int kWait = 20000;  // ms; eight doors share the machine

inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Mazes 1 to `count`, each of six open rooms in two rows (1 2 3 over 40 41
// 42), no occupant, the goal out of reach: a walk never ends the game. Each
// caller has a maze of its own, so that no two characters meet and fight:
// what the test shares between the nodes is the player and message files.
inline void WriteMazes(const PtyHarness& h, int count) {
  mazefile::RoomTable rooms;
  auto east = [&](int a, int b) {
    rooms.EastRoom[a] = b;
    rooms.WestRoom[b] = a;
  };
  auto south = [&](int a, int b) {
    rooms.SouthRoom[a] = b;
    rooms.NorthRoom[b] = a;
  };
  east(1, 2), east(2, 3), east(40, 41), east(41, 42);
  south(1, 40), south(2, 41), south(3, 42);
  rooms.StartRoom = 1;
  rooms.EndRoom = mazefile::kRoomCount;
  const std::string file = test_support::RoomFileBytes(rooms);
  std::string list;
  for (int n = 1; n <= count; ++n) {
    h.WriteFile(std::to_string(n) + ".MAZ", file);
    std::string name = "OPEN ROOMS " + std::to_string(n);
    list += name + std::string(30 - name.size(), ' ');
  }
  h.WriteFile("MAZES.DAT", list);
}

// One caller's session on a node of its own, step by step. Each step gives
// an empty string when it went as planned, else what went wrong.
class Caller {
 public:
  // `wrapper` goes before the door (e.g. faketime).
  Caller(int k, const std::string& data_dir, const std::string& name = "",
         const std::vector<std::string>& wrapper = {})
      : k_(k), name_(name.empty() ? "CALLER " + std::to_string(k) : name) {
    Call call;
    call.name = name_;
    h_.WriteDoorFiles(call);
    // The door runs in the shared data directory, as the BBS starts every
    // node's door there; its configuration and drop file are the node's own.
    std::vector<std::string> run = wrapper;
    for (const char* word : {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\""}) run.push_back(word);
    run.push_back(data_dir);
    // faketime preloads itself; a sanitizer build must not insist on coming first.
    h_.Start(
        h_.PathOf("DOOR.CFG"), run,
        {{"VORREL_SEED", std::to_string(1991 + k)}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  }

  const std::string& Name() const { return name_; }

  // Through the start-up, the mailbox and the title into maze `maze`, up to
  // the first command prompt; BytesSinceMark() then holds the first view.
  // The mailbox holds whatever the other nodes have sent so far; a
  // character still in its maze plays on there.
  std::string Enter(int maze) {
    auto in = PlayToRoomPrompt(
        h_, {.maze = std::to_string(maze) + "\r", .may_resume = true, .timeout_ms = kWait});
    return in ? "" : name_ + ": " + in.message();
  }

  // The start-up up to the instructions question, answered "n": the player
  // checks come next.
  std::string Begin() {
    auto in = PlayTo(h_, Prompt::kInstructions, {.timeout_ms = kWait});
    if (!in) return name_ + ": " + in.message();
    h_.Mark();
    h_.SendKeys("n");
    return "";
  }

  // A public message of one line from the command prompt, up to the
  // question that sends it; "Y" then sends it.
  std::string WriteMessage(const std::string& text) {
    if (!Send("M", "Q to Quit or A for ALL): ")) return Failed("the mail command");
    if (!Send("A\r", "1> ")) return Failed("a public message");
    if (!Send(text + "\r", "2> ")) return Failed("line 1");
    if (!Send("\r", "3> ")) return Failed("line 2");
    if (!Send("\r", "(Y/n/Abort): ")) return Failed("line 3");
    return "";
  }

  // A new player's whole call: a public message, a walk, and the end.
  std::string Play() {
    if (std::string failed = Enter(k_); !failed.empty()) return failed;
    if (std::string failed = WriteMessage("hello from " + name_); !failed.empty()) return failed;
    if (!Send("Y", "Your Command: ")) return Failed("sending the message");

    for (const char* key : {"2", "6", "8", "4", "2", "6", "8"}) {
      if (!Send(key, "Your Command: ")) return Failed(std::string("the step ") + key);
    }
    return Quit();
  }

  // The door's end after whatever ended it: a key at every pause until the
  // door has ended; its exit status.
  std::optional<int> Ended() { return AnswerPausesUntilExit(h_, kWait); }

  PtyHarness& Harness() { return h_; }

  // Q at the command prompt, and a key at every pause of the closing until
  // the door has ended.
  std::string Quit() {
    if (!Send("Q", " to continue: ")) return Failed("quitting");
    std::optional<int> status = AnswerPausesUntilExit(h_, kWait);
    if (status != 0) return Failed("the end (status " + std::to_string(status.value_or(-1)) + ")");
    return "";
  }

  // F from the command prompt, then F at each fight prompt, until `name`
  // is defeated and the prompt is back.
  std::string Defeat(const std::string& name) {
    for (int round = 0; round < 500; ++round) {
      int got = SendAndWait("F", {"You defeated " + name + "!", "\x1b[20;17H"});
      if (got < 0) return Failed("round " + std::to_string(round));
      if (got == 0) return Await("Your Command: ") ? "" : Failed("the kill's closing");
    }
    return Failed("500 rounds without a kill");
  }

  // Types `keys` and waits for `next`.
  bool Send(const std::string& keys, const std::string& next) {
    h_.Mark();
    h_.SendKeys(keys);
    return h_.WaitForBytes(next, kWait);
  }
  // Types `keys`; which of `prompts` then arrives (-1 on a time-out).
  int SendAndWait(const std::string& keys, const std::vector<std::string>& prompts) {
    h_.Mark();
    h_.SendKeys(keys);
    return WaitForAny(prompts);
  }
  // Waits for `next` since the last keys.
  bool Await(const std::string& next) { return h_.WaitForBytes(next, kWait); }
  std::string BytesSinceMark() const { return h_.BytesSinceMark(); }
  std::string Row(int row) const { return h_.Row(row); }
  std::string Failed(const std::string& where) {
    return name_ + " stopped at " + where + ":\n" + h_.Describe();
  }

 private:
  // Which of `prompts` has arrived since the mark; -1 on a time-out.
  int WaitForAny(const std::vector<std::string>& prompts) {
    return h_.WaitForAnyBytes(prompts, kWait);
  }

  int k_;
  std::string name_;
  PtyHarness h_;
};

}  // namespace nodes
}  // namespace e2e
