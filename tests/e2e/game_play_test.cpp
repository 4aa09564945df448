// Whole games of the real vorrel on a pseudo-terminal, each in a small maze
// of our own written byte for byte, with the caller's character prepared in
// the player file so that the outcome holds whatever the dice: a Demon always
// attacks and always strikes first, a character of 30000 strength fells a
// foe in one blow. The records and messages the games leave are read back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "machine/record_file.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"
#include "tests/support/room_file.h"

namespace e2e {
namespace {

using machine::GetInt16;
using machine::GetSingle;
using machine::GetText;

constexpr size_t kPlayerLength = 88;
constexpr size_t kMessageLength = 287;

// Room contents codes.
constexpr int kDemon = 5;
constexpr int kTeleporter = 6, kMimic = 7, kPlague = 8, kPit = 9, kHoleToNowhere = 10;

constexpr int kEast = 2;  // facing

// Maze 1, the only one of the list.
struct Maze {
  mazefile::RoomTable rooms = Start();

  // A passage from `a` east into `b`, both ways.
  void East(int a, int b) {
    rooms.EastRoom[a] = b;
    rooms.WestRoom[b] = a;
  }
  void Put(int room, int contents) { rooms.Contents[room] = contents; }

  void WriteTo(const PtyHarness& h) const {
    h.WriteFile("MAZES.DAT", std::string("TEST MAZE") + std::string(21, ' '));
    h.WriteFile("1.MAZ", test_support::RoomFileBytes(rooms));
  }
  static mazefile::RoomTable Start() {
    mazefile::RoomTable t;
    t.StartRoom = 1;
    return t;
  }
};

// A character in maze 1 as the player file holds it.
struct Character {
  std::string name = "JOE CALLER";
  int maze = 1, room = 1, facing = kEast;
  int strength = 15, hit_points = 60;
  float gold = 0, points = 0, moves = 0, kills = 0;
  std::string weapon = "Dagger", armour = "Leathr";
  int health_rate = 20;
};

std::string Record(const Character& c) {
  std::string rec(kPlayerLength, ' ');
  machine::PutText(rec, 0, 20, c.name);
  const int ints[] = {c.maze, c.room, c.facing, c.strength, 10, 11, 12, 13, 14, c.hit_points, 0};
  for (size_t i = 0; i < std::size(ints); ++i)
    machine::PutInt16(rec, 20 + 2 * i, static_cast<int16_t>(ints[i]));
  machine::PutSingle(rec, 42, c.gold);
  machine::PutSingle(rec, 46, c.points);
  machine::PutSingle(rec, 50, c.moves);
  machine::PutSingle(rec, 54, c.kills);
  machine::PutSingle(rec, 58, 0);
  machine::PutText(rec, 62, 6, c.weapon);
  machine::PutText(rec, 68, 6, c.armour);
  machine::PutInt16(rec, 74, static_cast<int16_t>(c.health_rate));
  machine::PutText(rec, 76, 10, "01-01-1990");  // long ago: a first session today
  machine::PutInt16(rec, 86, 0);
  return rec;
}

// What a game left in a player record.
struct Stored {
  std::string name;
  int maze, room, strength, hit_points, health_rate;
  float gold, points, moves, kills;
  std::string weapon;
};

struct Message {
  std::string to, from, line1;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class GamePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL", "WINNER.VRL", "LOSER.VRL"})
      h.CopyFromSource(std::string("data/") + f, f);
    h.WriteDoorFiles();
    maze.East(1, 2);
    maze.East(2, 3);
    maze.rooms.EndRoom = 3;
  }

  void Players(const std::vector<Character>& characters) {
    std::string file;
    for (const Character& c : characters) file += Record(c);
    h.WriteFile("VORREL.USR", file);
  }

  // Starts the call and answers everything up to the first command prompt:
  // the start-up questions, the mailbox, the title; the stored character
  // resumes its maze without the list. `first` is what the first turn shows.
  void EnterTheGame(const std::string& first = "Your Command: ") {
    maze.WriteTo(h);
    h.Start("DOOR.CFG", {}, {{"VORREL_SEED", "1991"}});
    ASSERT_TRUE(PlayToRoomPrompt(h, {.maze = "", .first_turn = first}));
  }

  // Types `keys` and waits until `next` arrives in what the door sends after them.
  void Answer(const std::string& keys, const std::string& next) {
    h.Mark();
    h.SendKeys(keys);
    ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
  }

  // Quits at the command prompt and lets the session end.
  void Quit() {
    h.Mark();
    h.SendKeys("Q");
    EXPECT_EQ(AnswerPausesUntilExit(h), 0) << h.Describe();
  }

  Stored Player(int n) const {
    std::string file = h.ReadFile("VORREL.USR").value_or("");
    EXPECT_GE(file.size(), n * kPlayerLength);
    if (file.size() < n * kPlayerLength) return {};
    std::string_view rec = std::string_view(file).substr((n - 1) * kPlayerLength, kPlayerLength);
    return Stored{Trimmed(GetText(rec, 0, 20)),
                  GetInt16(rec, 20),
                  GetInt16(rec, 22),
                  GetInt16(rec, 26),
                  GetInt16(rec, 38),
                  GetInt16(rec, 74),
                  GetSingle(rec, 42),
                  GetSingle(rec, 46),
                  GetSingle(rec, 50),
                  GetSingle(rec, 54),
                  GetText(rec, 62, 6)};
  }

  std::vector<Message> Messages() const {
    std::vector<Message> out;
    std::string file = h.ReadFile("VORREL.MSG").value_or("");
    for (size_t at = 0; at + kMessageLength <= file.size(); at += kMessageLength) {
      std::string_view rec = std::string_view(file).substr(at, kMessageLength);
      out.push_back({Trimmed(GetText(rec, 0, 20)), Trimmed(GetText(rec, 20, 20)),
                     Trimmed(GetText(rec, 58, 75))});
    }
    return out;
  }

  // The first line of a display file, as it goes on the wire.
  std::string FirstLineOf(const std::string& name) const {
    std::string text = h.ReadFile(name).value_or("");
    return text.substr(0, text.find_first_of("\r\n"));
  }

  PtyHarness h;
  Maze maze;
};

TEST_F(GamePlay, StepIntoTheGoalWinsAndIsAnnounced) {
  Players({Character{.room = 2, .points = 7}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  Answer("8", "Congradulations - You WON!");
  EXPECT_EQ(AnswerPausesUntilExit(h), 0) << h.Describe();
  EXPECT_NE(h.Raw().find(FirstLineOf("WINNER.VRL")), std::string::npos);

  Stored me = Player(1);
  EXPECT_EQ(me.maze, 0);
  EXPECT_EQ(me.room, 3);
  EXPECT_EQ(me.points, 7) << "the winning step earns no point";
  EXPECT_EQ(me.moves, 1);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].to, "ALL");
  EXPECT_EQ(messages[0].from, "Game Control");
  EXPECT_TRUE(std::regex_match(
      messages[0].line1,
      std::regex("JOE CALLER Solved Maze #1 on \\d\\d-\\d\\d-\\d{4}/\\d\\d:\\d\\d:\\d\\d")))
      << messages[0].line1;
}

TEST_F(GamePlay, KilledByAMonster) {
  maze.Put(1, kDemon);
  Players({Character{.hit_points = 1}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  EXPECT_NE(h.Raw().find("There is a Demon here!"), std::string::npos);
  Answer("z", "The Demon killed you!");
  EXPECT_EQ(AnswerPausesUntilExit(h), 0) << h.Describe();
  EXPECT_NE(h.Raw().find("The Demon attacks!      "), std::string::npos);
  EXPECT_NE(h.Raw().find(FirstLineOf("LOSER.VRL")), std::string::npos);

  Stored me = Player(1);
  EXPECT_EQ(me.maze, 0);
  EXPECT_LE(me.hit_points, 0);
  EXPECT_TRUE(Messages().empty()) << "a death is not announced";
}

TEST_F(GamePlay, TheMimicEatsTheCaller) {
  maze.Put(1, kMimic);
  Players({Character{}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  EXPECT_NE(h.Raw().find("There is a Chest here!"), std::string::npos);
  Answer("G", "...and eats you whole!");
  EXPECT_EQ(AnswerPausesUntilExit(h), 0) << h.Describe();
  EXPECT_NE(h.Raw().find(FirstLineOf("LOSER.VRL")), std::string::npos);

  Stored me = Player(1);
  EXPECT_EQ(me.maze, 0);
  EXPECT_EQ(me.hit_points, 0);
  EXPECT_EQ(me.strength, 0);
}

// Each pitfall strikes at the first prompt in its room; the caller reads the
// message, then quits.
struct Pitfall {
  const char* name;
  int contents;
  const char* message;
};

void PrintTo(const Pitfall& c, std::ostream* os) {
  *os << c.name << " (contents " << c.contents << "): \"" << c.message << "\"";
}

class Pitfalls : public GamePlay, public ::testing::WithParamInterface<Pitfall> {};

TEST_P(Pitfalls, StrikeAtTheFirstPrompt) {
  const Pitfall c = GetParam();
  maze.Put(1, c.contents);
  Players({Character{}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame(c.message));
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  Answer(" ", "Your Command: ");
  Quit();

  Stored me = Player(1);
  switch (c.contents) {
    case kTeleporter:
      // Rooms 1, 2 and 3 are the only ones with a passage.
      EXPECT_GE(me.room, 1);
      EXPECT_LE(me.room, 3);
      EXPECT_EQ(me.maze, 1);
      break;
    case kPlague:
      EXPECT_EQ(me.health_rate, 1);
      EXPECT_EQ(me.room, 1);
      break;
    case kPit:
      EXPECT_EQ(me.room, 0);
      EXPECT_EQ(me.maze, 0) << "the character is gone";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Pitfalls,
                         ::testing::Values(Pitfall{"Teleporter", kTeleporter,
                                                   "You feel disoriented..."},
                                           Pitfall{"Plague", kPlague, "You've caught a plague!"},
                                           Pitfall{"Pit", kPit, "the floor with NO escape!"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hole to nowhere arms silently; the trap shuts at the first prompt in
// the next room, and the caller is stranded in the closed room 0.
TEST_F(GamePlay, TheTrapDoorShutsInTheNextRoom) {
  maze.Put(1, kHoleToNowhere);
  Players({Character{}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  EXPECT_EQ(h.Raw().find("You climb down the hole"), std::string::npos);
  Answer("8", "You are TRAPPED!!       ");
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  Answer(" ", "Your Command: ");
  Answer("8", "Your Command: ");  // room 0 has no way out: a beep
  Quit();

  Stored me = Player(1);
  EXPECT_EQ(me.room, 0);
  EXPECT_EQ(me.maze, 1) << "the next session starts the maze again at its start";
}

TEST_F(GamePlay, TheShopSellsASword) {
  Players({Character{.gold = 800}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  Answer("B", "Your selection: ");
  EXPECT_NE(h.BytesSinceMark().find("2 - Sword = $750"), std::string::npos);
  Answer("2", "You bought a Sword.   ");
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  Answer(" ", "Your Command: ");
  Quit();

  Stored me = Player(1);
  EXPECT_EQ(me.gold, 50);
  EXPECT_EQ(me.weapon, "Sword ");
  EXPECT_EQ(me.hit_points, 62);
}

// Retreats by the R command, then a run from a Demon's attack back to the
// room before.
TEST_F(GamePlay, RetreatAndRunAway) {
  maze.Put(3, kDemon);
  maze.rooms.EndRoom = 0;
  Players({Character{.hit_points = 500}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  // A turn records room 1, so that R has somewhere to go.
  for (const char* key : {"2", "2", "8", "R", "R", "8"})
    ASSERT_NO_FATAL_FAILURE(Answer(key, "Your Command: "));
  EXPECT_NE(h.BytesSinceMark().find("There is a Demon here!"), std::string::npos);
  Answer("z", "hit you for");
  Answer("r", "Your Command: ");
  Quit();

  Stored me = Player(1);
  EXPECT_EQ(me.room, 2);
  EXPECT_LT(me.hit_points, 500);
  EXPECT_EQ(me.moves, 2) << "the retreats are not counted as moves";
  EXPECT_EQ(me.kills, 0);
  EXPECT_EQ(me.maze, 1);
}

// Another caller's stored character stands in the room; the fight command
// takes it on and the kill-off changes both records and sends two messages.
TEST_F(GamePlay, AFightWithAnotherPlayersCharacterEndsInAKillOff) {
  Players({Character{.strength = 30000, .hit_points = 30000, .gold = 10},
           Character{.name = "BOB THE BOLD", .strength = 1, .hit_points = 5, .gold = 250}});
  ASSERT_NO_FATAL_FAILURE(EnterTheGame());
  EXPECT_NE(h.Raw().find("BOB is here!"), std::string::npos);
  // Round by round: BOB strikes for 1 at most; the first blow of ours fells him.
  h.Mark();
  h.SendKeys("F");
  bool won = false;
  for (int wait = 0; wait < 400 && !won; ++wait) {
    h.WaitForBytes("\x1b[20;17H", 100);  // the fight prompt's place
    const std::string fresh = h.BytesSinceMark();
    won = fresh.find("You defeated BOB!") != std::string::npos;
    if (!won && fresh.find("\x1b[20;17H") != std::string::npos) {
      h.Mark();
      h.SendKeys("F");
    }
  }
  ASSERT_TRUE(won) << h.Describe();
  ASSERT_TRUE(h.WaitForBytes("Your Command: ")) << h.Describe();
  Quit();

  Stored victim = Player(2);
  EXPECT_EQ(victim.maze, 0);
  EXPECT_EQ(victim.gold, 0);
  Stored me = Player(1);
  EXPECT_EQ(me.kills, 1);
  EXPECT_GE(me.gold, 10 + 250 + 50);
  EXPECT_LE(me.gold, 10 + 250 + 249);
  EXPECT_EQ(me.maze, 1);

  auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].to, "BOB THE BOLD");
  EXPECT_EQ(messages[0].from, "Game Control");
  EXPECT_TRUE(std::regex_match(messages[0].line1,
                               std::regex("JOE CALLER killed you off \\d\\d-\\d\\d-\\d{4}")))
      << messages[0].line1;
  EXPECT_EQ(messages[1].to, "ALL");
  EXPECT_EQ(messages[1].from, "Game Control");
  EXPECT_TRUE(std::regex_match(
      messages[1].line1, std::regex("JOE CALLER killed off BOB THE BOLD on \\d\\d-\\d\\d-\\d{4}")))
      << messages[1].line1;
}

}  // namespace
}  // namespace e2e
