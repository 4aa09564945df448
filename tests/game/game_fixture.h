// A game on fakes: a remote caller on a FakeLine, a headless console, a
// hand-advanced clock and a scripted random source, the display files and a
// small maze in a temporary directory, and a player standing in the start
// room. Shared by the game's tests.
//
// The small maze (grid rooms; start 1, goal 43):
//
//    1 -- 2 -- 3 -- 4        300 -- 301
//              |
//        41 - 42 - 43
//
// with a hole up from room 1 to room 300. Rooms are empty; tests put their
// monsters, chests and pitfalls into g.Maze.Contents.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "door/session.h"
#include "door/start_up.h"
#include "game/game.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "machine/caller_line.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "machine/record_file.h"
#include "machine/shell.h"
#include "players/messages.h"
#include "players/players.h"
#include "term/console.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"
#include "tests/support/room_file.h"

namespace game_test {

inline constexpr int kStart = 1;
inline constexpr int kGoal = 43;
inline constexpr int kUpper = 300;

// Keys that end a command loop in order: Q, then a key for its pause.
inline constexpr const char* kQuit = "Q ";

class GameFixture : public ::testing::Test, protected test_support::FakeMachine<> {
 protected:
  GameFixture() {
    std::string tmpl =
        (std::filesystem::path(::testing::TempDir()) / "vorrel-game-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;

    console.headless = true;
    screen.SetWindow(1, 23);
    door::SetColourMode(s);
    door::WriteStartUp(s).LocalMode = false;
    s.caller.SendLineFeed = true;
    auto fake = std::make_unique<test_support::FakeLine>();
    line = fake.get();
    s.line = std::move(fake);
    s.PortOpen = true;
    s.PlayerName = "TEST PLAYER";
    door::WriteStartUp(s).BbsName = "TEST BBS";
    s.sysop.TimeLimitEnd = door::Now(clock) + std::chrono::hours{10};
    s.StorePlayer = [this] { ++stores; };

    p.Directory = dir.string();
    p.RecordNumber = 1;
    p.Loaded = true;
    p.Me = Character("TEST PLAYER");
    p.MaxHitPoints = p.Me.HitPoints;
    p.MaxStrength = p.Me.Strength;
    p.Roster = {players::RosterEntry{p.Me.PlayerName, p.Me.CurrentRoom, p.Me.MazeInPlay, 0}};
    p.StartRoomOfMaze = kStart;

    g.Maze = SmallMaze();
    g.MazeCount = 1;
    g.MazeNumber = 1;
    g.RoomFileName = "1.MAZ";
    g.MazeLoaded = true;

    WriteDisplayFiles();
  }

  ~GameFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A character in maze 1, in the start room, facing east.
  static players::PlayerRecord Character(const std::string& name) {
    players::PlayerRecord r;
    r.PlayerName = machine::PadRight(name, 20);
    r.MazeInPlay = 1;
    r.CurrentRoom = kStart;
    r.Facing = 2;
    r.Strength = 12;
    r.Attribute2 = 10;
    r.Attribute3 = 11;
    r.Attribute4 = 13;
    r.Attribute5 = 9;
    r.Attribute6 = 14;
    r.HitPoints = 69;
    r.WeaponName = "Dagger";
    r.ArmourName = "Leathr";
    r.HealthRate = 20;
    r.LastPlayDate = "06-14-1991";
    r.PlaysToday = 1;
    return r;
  }

  // Opens a passage both ways; `way` is 'N', 'S', 'E' or 'W' as seen from a.
  static void Open(mazefile::RoomTable& m, int a, char way, int b) {
    switch (way) {
      case 'N':
        m.NorthRoom[a] = b, m.SouthRoom[b] = a;
        break;
      case 'S':
        m.SouthRoom[a] = b, m.NorthRoom[b] = a;
        break;
      case 'E':
        m.EastRoom[a] = b, m.WestRoom[b] = a;
        break;
      case 'W':
        m.WestRoom[a] = b, m.EastRoom[b] = a;
        break;
    }
  }
  // A hole going up from `lower` to `upper`.
  static void Hole(mazefile::RoomTable& m, int lower, int upper) {
    m.UpRoom[lower] = upper;
    m.DownRoom[upper] = lower;
  }

  static mazefile::RoomTable SmallMaze() {
    mazefile::RoomTable m;
    Open(m, 1, 'E', 2);
    Open(m, 2, 'E', 3);
    Open(m, 3, 'E', 4);
    Open(m, 3, 'S', 42);
    Open(m, 42, 'W', 41);
    Open(m, 42, 'E', 43);
    Open(m, 300, 'E', 301);
    Hole(m, 1, kUpper);
    m.StartRoom = kStart;
    m.EndRoom = kGoal;
    return m;
  }

  void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream out(dir / name, std::ios::binary);
    out << content;
  }

  // Lines joined with CR LF, the last one ended too.
  static std::string Lines(int count, const std::function<std::string(int)>& line_of) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += line_of(k) + "\r\n";
    return text;
  }

  static std::string Two(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

  // Pictures small enough to leave every marker's cell alone: picture k puts
  // "VIEWkk" at 11,2; monster k puts "MONSTk" at 10,2 (k 6: "PLAYER");
  // frame line k of SCR.VRL ends in "SCRkk" at column 73, of SCR2.VRL in "ALTkk".
  void WriteDisplayFiles() {
    WriteFile("RMVIEWS.VRL", Lines(36, [](int k) { return "\x1b[11;2HVIEW" + Two(k); }));
    WriteFile("MONSTERS.VRL", Lines(6, [](int k) {
                return k < 6 ? "\x1b[10;2HMONST" + std::to_string(k)
                             : std::string("\x1b[10;2HPLAYER");
              }));
    WriteFile("SCR.VRL", Lines(23, [](int k) { return std::string(72, ' ') + "SCR" + Two(k); }));
    WriteFile("SCR2.VRL", Lines(23, [](int k) { return std::string(72, ' ') + "ALT" + Two(k); }));
    WriteFile("WINNER.VRL", "YOU WIN\r\n");
    WriteFile("LOSER.VRL", "YOU LOSE\r\n");
  }

  // MAZES.DAT with these names, each padded to 30 characters.
  void WriteMazeList(const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& n : names) bytes += machine::PadRight(n, 30);
    WriteFile("MAZES.DAT", bytes);
  }

  // The room file of maze n from `m`, cut to `records` records (430 is whole).
  void WriteRoomFile(int n, const mazefile::RoomTable& m, int records = 430) {
    std::string bytes = test_support::RoomFileBytes(m, 1, "A");
    bytes.resize(static_cast<size_t>(records) * test_support::kRoomRecordLength);
    WriteFile(std::to_string(n) + ".MAZ", bytes);
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The caller types these bytes (taken in order by every ReadAnswer).
  void Keys(const std::string& keys) { line->Type(keys); }

  // Reads the display files and draws the frame, once.
  void SetUpView() {
    if (view_ready) return;
    game::ViewSetup(g);
    view_ready = true;
  }

  // Runs the command loop on `keys` until the session is over (end the keys
  // with kQuit; a script that runs out ends by the idle time-out). True when
  // the run ended through SessionEnd.
  bool Play(const std::string& keys) {
    SetUpView();
    // A run that ended before closed the line and began the end.
    s.PortOpen = true;
    s.end.Ending = false;
    s.end.Trapping = false;
    Keys(keys);
    try {
      game::CommandLoop(g);
    } catch (const door::SessionOver&) {
    }
    return stores > 0;
  }

  // Text of the local screen: `length` cells of `row` from `column`.
  std::string ScreenText(int row, int column, int length) const {
    std::string t;
    for (int c = column; c < column + length && c <= term::kColumns; ++c)
      t.push_back(screen.CharAt(row, c));
    return t;
  }

  // Every record of the message file, in slot order.
  std::vector<players::MessageRecord> Messages() {
    std::vector<players::MessageRecord> out;
    auto bytes = machine::ReadWholeFile((dir / players::kMessageFileName).string());
    if (!bytes) return out;
    for (size_t at = 0; at + players::kMessageRecordLength <= bytes->size();
         at += players::kMessageRecordLength)
      out.push_back(players::DecodeMessage(
          std::string_view(*bytes).substr(at, players::kMessageRecordLength)));
    return out;
  }

  // What the caller received since the last call.
  std::string Sent() { return line->TakeSent(); }

  std::filesystem::path dir;
  players::PlayerContext p;
  game::Game g{s, p};
  test_support::FakeLine* line = nullptr;  // owned by s.line
  int stores = 0;                          // SessionEnd's stores of the player record
  bool view_ready = false;
};

}  // namespace game_test
