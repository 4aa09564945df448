// A whole door session in process, as main composes it: StartSession,
// LoadRoster, SessionStartChecks, CheckMailbox and GameEntry under the error
// trap, with the caller on a FakeLine that hangs up once the script is read,
// a headless console and a hand-advanced clock. The data directory is a
// temporary one of its own (the door works in the current directory), with
// the shipped display files and a small maze:
//
//    1 -- 2 -- 3 -- 4      start 1, goal 4
//
// and one player already known, "OLD TIMER", who has no maze in play, and
// one public message.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "door/session.h"
#include "door/session_end.h"
#include "door/start_up.h"
#include "game/game.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "machine/caller_line.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "machine/record_file.h"
#include "machine/shell.h"
#include "players/data_access.h"
#include "players/messages.h"
#include "players/player_file.h"
#include "players/players.h"
#include "term/console.h"
#include "term/key.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_shell.h"
#include "tests/support/room_file.h"

namespace whole_session {

// A temporary data directory that is the current directory while it lives.
class DataDir {
 public:
  // `local`: the drop file says the caller sits at the BBS's console.
  explicit DataDir(bool local = false) : local_(local) {
    std::string tmpl =
        (std::filesystem::path(::testing::TempDir()) / "vorrel-whole-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    Prepare();
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  std::string Path() const { return path_.string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The BBS's drop file for a call of `name` (a line of its own each entry).
  void WriteDropFile(const std::string& name) const {
    std::string entries[36];
    entries[1] = name;
    entries[2] = "0";
    entries[5] = "60";
    entries[6] = "COLOR";
    entries[27] = "8";
    entries[28] = local_ ? "LOCAL" : "";
    entries[29] = "COM1";
    std::string drop;
    for (int i = 1; i <= 35; ++i) drop += entries[i] + "\r\n";
    Write("DROP.TXT", drop);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  void Prepare() const {
    const std::filesystem::path data = std::filesystem::path(VORREL_SOURCE_DIR) / "data";
    for (const char* f : {"INSTR.VRL", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL",
                          "WINNER.VRL", "LOSER.VRL"})
      std::filesystem::copy_file(data / f, path_ / f);

    Write("DOOR.CFG", "Test BBS\r\nunused\r\nunused\r\nDROP.TXT\r\n2400\r\n");
    WriteDropFile("NEW CALLER");

    Write("MAZES.DAT", machine::PadRight("LITTLE ROW", 30));
    Write("1.MAZ", test_support::RoomFileBytes(test_support::RoomsInARow(4)));

    players::PlayerRecord old;
    old.PlayerName = machine::PadRight("OLD TIMER", 20);
    old.Strength = 12;
    old.HitPoints = 40;
    old.WeaponName = "Dagger";
    old.ArmourName = "Leathr";
    old.HealthRate = 20;
    old.LastPlayDate = "01-01-1990";
    Write(players::kPlayerFileName, players::EncodePlayer(old));

    players::MessageRecord hello;
    hello.MessageTo = "ALL";
    hello.MessageFrom = "OLD TIMER";
    hello.MessageTime = "10:00:00";
    hello.MessageDate = "06-13-1991";
    hello.MessageLine1 = "Welcome to the maze.";
    hello.MessageNumber = 1;
    Write(players::kMessageFileName, players::EncodeMessage(hello));
  }

  bool local_;
  std::filesystem::path path_;
  std::filesystem::path old_;
};

// The sysop's keyboard of a local call. Once its keys are read and the door
// has waited half a minute for more, the sysop has gone (as a hang-up signal
// says), so a script that runs out ends.
class ScriptedConsole final : public term::Console {
 public:
  explicit ScriptedConsole(const machine::Clock& clock) : clock_(clock) {}
  bool Headless() const override { return headless; }
  void Present(const term::Screen&) override {}
  std::optional<term::Key> PollKey() override {
    if (keys.empty()) {
      if (!empty_since_) empty_since_ = clock_.Now();
      if (clock_.Now() - *empty_since_ > 30) gone = 1;
      return std::nullopt;
    }
    term::Key k = keys.front();
    keys.pop_front();
    return k;
  }
  int PollFd() const override { return -1; }
  void Suspend(const term::Screen&) override {}
  void Resume() override {}

  std::deque<term::Key> keys;
  bool headless = true;
  volatile std::sig_atomic_t gone = 0;

 private:
  const machine::Clock& clock_;
  std::optional<int64_t> empty_since_;
};

// One call: the caller (or, in a local call, the sysop) types `keys`, then
// hangs up.
struct Call : test_support::FakeMachine<ScriptedConsole, machine::Random&> {
  explicit Call(machine::Random& dice, bool local = false)
      : FakeMachine(dice, test_support::FakeClock{1991, 6, 14, 20, 0, 0}), local(local) {
    console.headless = !local;
    if (local) s.HangUpSignal = &console.gone;
    s.OpenLine = [this](const std::string&, int, bool) {
      auto fake = std::make_unique<test_support::FakeLine>();
      fake->hang_up_when_empty = true;
      fake->Type(keys);
      line = fake.get();
      return std::unique_ptr<machine::CallerLine>(std::move(fake));
    };
  }

  // The whole session, as main runs it; its exit status.
  int Run(const std::string& typed) {
    keys = typed;
    if (local) {
      for (unsigned char c : typed) console.keys.push_back(term::Plain(c));
    }
    return door::RunSession(s, [this] {
      door::StartSession(s, {.Argument = "DOOR.CFG"});
      players::CheckDataWritable(s, p.Directory);
      players::LoadRoster(s, p);
      players::SessionStartChecks(s, p);
      players::CheckMailbox(s, p);
      game::GameEntry(g);
    });
  }

  // What the caller received.
  std::string Sent() const { return line ? line->sent : ""; }
  // Keys the caller typed that the door never read.
  size_t Unread() const {
    if (local) return console.keys.size();
    return line ? line->input.size() - line->read_pos : keys.size();
  }

  std::string keys;
  bool local;
  players::PlayerContext p;
  // Outside the body, as in main: the trap's end calls its maze-save hook.
  game::Game g{s, p};
  test_support::FakeLine* line = nullptr;  // owned by s.line
};

}  // namespace whole_session
