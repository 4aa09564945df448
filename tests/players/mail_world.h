// A door session for the mail and scoreboard tests: a remote caller whose
// keys are scripted on a fake line, a hand-set clock, and a temporary data
// directory with helpers to lay down and read back the player and message
// files byte for byte.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/session.h"
#include "door/start_up.h"
#include "machine/basic_text.h"
#include "machine/caller_line.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "machine/record_file.h"
#include "machine/shell.h"
#include "players/messages.h"
#include "players/player_file.h"
#include "players/players.h"
#include "term/console.h"
#include "term/screen.h"
#include "tests/support/fake_caller.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"

namespace mail_test {

struct Player {
  std::string name;
  int maze = 1;
  float points = 0;
};

class MailWorld : public test_support::FakeMachine<> {
 public:
  explicit MailWorld(bool colour = false)
      : FakeMachine(test_support::FakeClock{1991, 6, 14, 21, 5, 40}) {
    char pattern[] = "/tmp/vorrel-mail-XXXXXX";
    dir = ::mkdtemp(pattern);
    if (colour)
      door::SetColourMode(s);
    else
      door::SetPlainMode(s);
    s.PlayerName = "BOB";
    line = test_support::AttachFakeCaller(s);
    p.Directory = dir;
    Me("BOB");
  }
  ~MailWorld() { std::filesystem::remove_all(dir); }
  MailWorld(const MailWorld&) = delete;
  MailWorld& operator=(const MailWorld&) = delete;

  void Me(const std::string& name, float last_read = 0) {
    p.Me.PlayerName = machine::PadRight(name, 20);
    p.Me.LastMessageRead = last_read;
    s.PlayerName = p.Me.PlayerName;
  }

  void Players(const std::vector<Player>& players) {
    std::string bytes;
    for (const Player& pl : players) {
      players::PlayerRecord r;
      r.PlayerName = pl.name;
      r.MazeInPlay = pl.maze;
      r.Points = pl.points;
      bytes += players::EncodePlayer(r);
    }
    machine::ReplaceFile(dir + "/" + players::kPlayerFileName, bytes);
  }

  std::string MessagePath() const { return dir + "/" + players::kMessageFileName; }

  void MessageBytes(const std::string& bytes) { machine::ReplaceFile(MessagePath(), bytes); }
  void Messages(const std::vector<players::MessageRecord>& messages) {
    std::string bytes;
    for (const auto& m : messages) bytes += players::EncodeMessage(m);
    MessageBytes(bytes);
  }
  std::string StoredBytes() const { return machine::ReadWholeFile(MessagePath()).value_or(""); }
  std::vector<players::MessageRecord> Stored() const {
    std::string bytes = StoredBytes();
    std::vector<players::MessageRecord> out;
    for (size_t at = 0; at + players::kMessageRecordLength <= bytes.size();
         at += players::kMessageRecordLength)
      out.push_back(players::DecodeMessage(
          std::string_view(bytes).substr(at, players::kMessageRecordLength)));
    return out;
  }

  // The caller's keys, and what the caller has been sent so far.
  void Type(const std::string& keys) { line->Type(keys); }
  std::string Sent() const { return line->sent; }

  std::string dir;
  test_support::FakeLine* line = nullptr;
  players::PlayerContext p;
};

inline players::MessageRecord Msg(const std::string& to, const std::string& from,
                                  const std::string& text, float number) {
  players::MessageRecord m;
  m.MessageTo = to;
  m.MessageFrom = from;
  m.MessageTime = "10:00:00";
  m.MessageDate = "06-13-1991";
  m.MessageLine1 = text;
  m.MessageNumber = number;
  return m;
}

// Where `needle` first occurs in `hay` from `from` on; npos when absent.
inline size_t Find(const std::string& hay, const std::string& needle, size_t from = 0) {
  return hay.find(needle, from);
}

inline int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace mail_test
