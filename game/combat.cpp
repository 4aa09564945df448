// Monster encounters and fights: the end-of-turn reaction of a monster or of
// another player's stored character, the F command, and the round loop that
// every fight shares with its three exits (victory, running away, death).
//
// A fight keeps its opponent in MonsterHitPoints, MonsterStartHitPoints and
// MonsterStrength; only FightTally outlives it, growing for the whole session.
#include <algorithm>
#include <string>

#include "door/terminal.h"
#include "game/play.h"
#include "platform/basic_text.h"

namespace game {
namespace {

using door::Colour;
using platform::Digits;

constexpr int kOtherPlayerSlot = 6;
constexpr int kOtherPlayerHitPoints = 50;

// The fixed delays, in the 2:3 ratio the fights have always had.
constexpr int kShortPauseMs = 400;
constexpr int kLongPauseMs = 600;

const std::string kBlanks26(26, ' ');
const std::string kBlanks27(27, ' ');

void SetColour(Game& g, Colour c) {
  g.s.OutText.clear();
  door::SendColoured(g.s, c);
}

// The first word of a stored name, as the announcements show it.
std::string StoredFirstWord(const std::string& stored) {
  return platform::FirstWord(platform::TrimRight(stored));
}

// The stored name of record n from the roster ("" when the roster lacks it).
std::string RosterName(const Game& g, int n) {
  if (n < 1 || n > g.p.PlayerCount()) return "";
  return g.p.Roster[n - 1].Name;
}

// INT(RND x strength) + 1. A strength worn down to 0 or below still lands a
// blow of 1: a negative blow would heal the one it strikes.
int Blow(Game& g, int strength) {
  return std::max(1, g.s.random.Between(strength, 1));
}

void Closing(Game& g) {
  ShortPause(g);
  for (int row = 13; row <= 18; ++row) door::SendAt(g.s, row, 3, kBlanks27);
}

// Empties the current room after a kill, and the view with it, so that a
// prompt shown before the next view neither announces nor fights the dead.
void EmptyRoom(Game& g, int slot) {
  int room = g.p.Me.CurrentRoom;
  if (room >= 1 && room <= mazefile::kRoomCount) g.Maze.Contents[room] = 0;
  g.View.MonsterHere = false;
  g.View.MonsterType = 0;
  g.View.TreasureKind = 0;
  if (g.View.PitfallKind != mazefile::Pitfall::kMimic) g.View.ChestHere = false;
  if (slot == kOtherPlayerSlot) g.View.OtherPlayerHere = 0;
}

void Victory(Game& g, int slot) {
  const std::string& name = g.MonsterTable[slot].Name;
  auto& me = g.p.Me;
  door::SendAt(g.s, 17, 3, "You defeated " + name + "!");
  me.Kills += 1;
  g.KilledInFight = true;
  int gold = g.s.random.Between(200, 50);
  door::SendAt(g.s, 18, 3, "You find " + Digits(gold) + " gps!");
  me.Gold += static_cast<float>(gold);
  me.Points += static_cast<float>(g.FightTally);
  EmptyRoom(g, slot);
  Closing(g);
}

enum class PromptAnswer { kNextRound, kRunAway };

// One key at 20,17, behind the command prompt still on the screen.
PromptAnswer FightPrompt(Game& g) {
  for (;;) {
    door::SendAt(g.s, 20, 17, "");
    g.s.AnswerMaxLength = 1;
    g.s.NoEcho = true;
    g.s.OutText.clear();
    door::ReadAnswer(g.s);
    std::string key = platform::UpperCase(g.s.AnswerLine);
    if (key == "F" || key == "5") return PromptAnswer::kNextRound;
    // With no room recorded to run to, R would drop the player into the
    // closed room 0; like the R command it then counts as any other key.
    if (key == "R" && g.PreviousRoom != 0) return PromptAnswer::kRunAway;
  }
}

enum class FightEnd { kVictory, kRanAway };

// The rounds against the opponent in `slot`, set up by the caller. Death does
// not return.
FightEnd FightRounds(Game& g, int slot) {
  const std::string& name = g.MonsterTable[slot].Name;
  auto& me = g.p.Me;
  for (;;) {
    g.KilledInFight = false;
    if (g.AltLayout != 1) door::SendAt(g.s, 6, 47, Digits(me.HitPoints) + " ");
    door::SendAt(
        g.s, 14, 3,
        "His Hpts: " + Digits(g.MonsterHitPoints) + "  His Str: " + Digits(g.MonsterStrength));
    double strike = g.s.random.Rnd();
    double threshold = g.MonsterHitPoints * 1.25 / 100;
    g.FightTally += static_cast<double>(g.MonsterStartHitPoints) * g.MonsterStrength;
    if (strike >= threshold) {
      int d = Blow(g, me.Strength);
      g.MonsterHitPoints -= d;
      door::SendAt(g.s, 15, 3, "You hit " + name + " for " + Digits(d) + "  ");
    } else {
      int d = Blow(g, g.MonsterStrength);
      me.HitPoints -= d;
      door::SendAt(g.s, 15, 3, name + " hit you for " + Digits(d) + " ");
    }
    if (me.HitPoints <= 0) {
      door::SendAt(g.s, 17, 3, name + " killed you!");
      LoseGame(g);
    }
    if (g.MonsterHitPoints <= 0) {
      Victory(g, slot);
      return FightEnd::kVictory;
    }
    if (FightPrompt(g) == PromptAnswer::kRunAway) {
      me.CurrentRoom = g.PreviousRoom;
      Closing(g);
      return FightEnd::kRanAway;
    }
  }
}

FightEnd FightMonster(Game& g, int slot) {
  const MonsterSlot& m = g.MonsterTable[slot];
  g.MonsterHitPoints = g.MonsterStartHitPoints = m.HitPoints;
  g.MonsterStrength = m.Strength;
  return FightRounds(g, slot);
}

// The fight against the stored character of player `other`: the own record
// is written first, so a death or a kill-off leaves both records sound.
FightEnd FightOtherPlayer(Game& g, int other) {
  players::WritePlayer(g.s, g.p, g.p.RecordNumber);
  players::PlayerRecord them = players::ReadOtherPlayer(g.s, g.p, other);
  MonsterSlot& slot = g.MonsterTable[kOtherPlayerSlot];
  slot.Name = StoredFirstWord(platform::UpperCase(them.PlayerName)).substr(0, 7);
  slot.Strength = them.Strength;
  g.MonsterHitPoints = g.MonsterStartHitPoints = kOtherPlayerHitPoints;
  g.MonsterStrength = slot.Strength;
  FightEnd end = FightRounds(g, kOtherPlayerSlot);
  if (g.KilledInFight) KillOff(g, other);
  return end;
}

}  // namespace

void ShortPause(Game& g) {
  door::Delay(g.s, kShortPauseMs);
}
void LongPause(Game& g) {
  door::Delay(g.s, kLongPauseMs);
}

Continue MonsterReaction(Game& g) {
  // One draw decides all three tests.
  double r = g.s.random.Rnd();
  if (g.View.MonsterHere && g.View.MonsterType >= 1 && g.View.MonsterType <= 5) {
    int slot = g.View.MonsterType;
    const MonsterSlot& m = g.MonsterTable[slot];
    if (r > m.HitPoints * 1.25 / 100) {
      g.TargetRoom = 0;
      SetColour(g, Colour::Warning);
      door::SendAt(g.s, 15, 3, " He won't let you pass! ");
      ShortPause(g);
      SetColour(g, Colour::White);
      door::SendAt(g.s, 15, 3, kBlanks26);
    } else {
      g.TargetRoom = 0;
      door::SendAt(g.s, 13, 3, m.Name + " attacks!      ");
      g.MonsterStrength = m.Strength;
      g.MonsterStartHitPoints = m.HitPoints;
      // The monster's opening.
      g.MonsterHitPoints = g.MonsterStartHitPoints;
      LongPause(g);
      door::SendAt(g.s, 13, 3, kBlanks26);
      door::SendAt(g.s, 13, 3, m.Name + " is Attacking!");
      FightRounds(g, slot);
      return Continue::kTurnEnd;
    }
  }
  int other = g.View.OtherPlayerHere;
  if (other != 0 && r <= 0.5) {
    door::SendAt(g.s, 13, 3, StoredFirstWord(RosterName(g, other)) + " attacks!      ");
    FightEnd end = FightOtherPlayer(g, other);
    if (end == FightEnd::kRanAway) {
      g.TargetRoom = 0;
      return Continue::kArrivalStep4;
    }
    return Continue::kArrivalStep2;
  }
  return Continue::kArrival;
}

bool FightCommand(Game& g) {
  if (g.View.MonsterHere && g.View.MonsterType >= 1 && g.View.MonsterType <= 5) {
    FightMonster(g, g.View.MonsterType);
    return true;
  }
  if (g.View.OtherPlayerHere != 0) {
    FightOtherPlayer(g, g.View.OtherPlayerHere);
    return true;
  }
  return false;
}

}  // namespace game
