// Monster encounters and fights: the end-of-turn reaction of a monster or of
// another player's stored character, the F command, and the round loop that
// every fight shares with its three exits (victory, running away, death).
//
// A fight keeps its opponent in MonsterHitPoints, MonsterStartHitPoints and
// MonsterStrength; only FightTally outlives it, growing for the whole session.
#include <algorithm>
#include <optional>
#include <string>

#include "door/error_scope.h"
#include "door/terminal.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "players/data_hold.h"

namespace game {
namespace {

using door::Colour;
using machine::Digits;

constexpr int kOtherPlayerSlot = 6;
constexpr int kOtherPlayerHitPoints = 50;

// The fixed delays, in the 2:3 ratio the fights have always had.
constexpr int kShortPauseMs = 400;
constexpr int kLongPauseMs = 600;

const std::string kBlanks26(26, ' ');
const std::string kBlanks27(27, ' ');

// The first word of a stored name, as the announcements show it.
std::string StoredFirstWord(const std::string& stored) {
  return machine::FirstWord(machine::TrimRight(stored));
}

// The name of another player's character in a fight: the first word of the
// stored name, at most its first 7 letters.
std::string FighterName(const std::string& stored) {
  return StoredFirstWord(machine::UpperCase(stored)).substr(0, 7);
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
  if (mazefile::IsMazeRoom(room)) g.Maze.Contents[room] = 0;
  // A chest stays in view only as the mimic a carried pitfall makes of it.
  const bool chest = g.View.ChestHere() && g.View.PitfallKind == mazefile::Pitfall::kMimic;
  g.View.Here = {};
  if (chest) g.View.Here.Trap = mazefile::Pitfall::kMimic;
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
    const std::string key = door::ReadKey(g.s);
    if (key == "F" || key == "5") return PromptAnswer::kNextRound;
    // With no room recorded to run to, R would drop the player into the
    // closed room 0; like the R command it then counts as any other key.
    if (key == "R" && g.PreviousRoom != 0) return PromptAnswer::kRunAway;
  }
}

// kNoFight: the opponent's player is in a session elsewhere and the
// character did not attack.
enum class FightEnd { kVictory, kRanAway, kGone, kNoFight };

// One round's blow: who struck and for how much.
struct Blows {
  bool player_struck = false;
  int damage = 0;
};

// The draws of one round and the blow they decide.
Blows Strike(Game& g) {
  double strike = g.s.random.Rnd();
  double threshold = g.MonsterHitPoints * 1.25 / 100;
  g.FightTally += static_cast<double>(g.MonsterStartHitPoints) * g.MonsterStrength;
  Blows b;
  b.player_struck = strike >= threshold;
  if (b.player_struck) {
    b.damage = Blow(g, g.p.Me.Strength);
    g.MonsterHitPoints -= b.damage;
  } else {
    b.damage = Blow(g, g.MonsterStrength);
    g.p.Me.HitPoints -= b.damage;
  }
  return b;
}

// Whether the player file, read now, still shows the character of player
// `other` in the player's room of this maze.
bool StillHere(Game& g, int other) {
  players::PlayerRecord them = players::ReadOtherPlayer(g.s, g.p, other);
  return StandsWithPlayer(g, them.CurrentRoom, them.MazeInPlay);
}

// A round against another player's stored character. Under one hold of the
// data lock the character is looked up, the blow is struck and, when it
// kills, the character is killed off: one that another node has taken out of
// the room, or whose player has begun a session meanwhile (`away`), strikes
// no blow and takes none, and nobody is paid for it twice. Nothing waits
// for the caller while the lock is held.
std::optional<Blows> StrikeOtherPlayer(Game& g, int other,
                                       std::optional<players::PlayerRecord>& killed, bool& away) {
  // An opponent gone from the room leaves the player file as the place a
  // later failure is reported.
  door::ErrorScope at(g.s, door::where::kPlayerFile);
  std::optional<Blows> b;
  {
    players::DataHold lock(g.s, g.p.Directory);
    away = players::PlayingElsewhere(g.p, other);
    if (away || !StillHere(g, other)) {
      at.Keep();
      return std::nullopt;
    }
    b = Strike(g);
    if (g.p.Me.HitPoints > 0 && g.MonsterHitPoints <= 0) {
      killed = KillOffRecord(g, other);
      if (!killed) {
        at.Keep();
        return std::nullopt;
      }
    }
  }
  return b;
}

// The opponent was taken out of the room by another node: the caller is told
// and the fight ends with its closing.
FightEnd NoLongerHere(Game& g, const std::string& name) {
  door::SendAt(g.s, 17, 3, name + " is no longer here!");
  g.View.OtherPlayerHere = 0;
  Closing(g);
  return FightEnd::kGone;
}

// The opponent's player is in a session on another node: the character is
// out playing, not here to be fought. (Fought here, it would be killed off
// with the gold it was stored with, while the session played on and stored
// over the kill at its end.)
FightEnd AwayElsewhere(Game& g, const std::string& name) {
  door::SendAt(g.s, 17, 3, name + " is away on another adventure");
  Closing(g);
  return FightEnd::kGone;
}

// The rounds against the opponent in `slot`, set up by the caller; `other`
// is the record of another player's character in slot 6, else 0. Death does
// not return.
FightEnd FightRounds(Game& g, int slot, int other = 0) {
  const std::string& name = g.MonsterTable[slot].Name;
  auto& me = g.p.Me;
  for (;;) {
    g.KilledInFight = false;
    if (g.AltLayout != 1) door::SendAt(g.s, 6, 47, Digits(me.HitPoints) + " ");
    door::SendAt(
        g.s, 14, 3,
        "His Hpts: " + Digits(g.MonsterHitPoints) + "  His Str: " + Digits(g.MonsterStrength));
    std::optional<players::PlayerRecord> killed;
    bool away = false;
    std::optional<Blows> b = other != 0 ? StrikeOtherPlayer(g, other, killed, away) : Strike(g);
    if (!b) return away ? AwayElsewhere(g, name) : NoLongerHere(g, name);
    if (b->player_struck) {
      door::SendAt(g.s, 15, 3, "You hit " + name + " for " + Digits(b->damage) + "  ");
    } else {
      door::SendAt(g.s, 15, 3, name + " hit you for " + Digits(b->damage) + " ");
    }
    if (me.HitPoints <= 0) {
      door::SendAt(g.s, 17, 3, name + " killed you!");
      LoseGame(g);
    }
    if (g.MonsterHitPoints <= 0) {
      Victory(g, slot);
      if (killed) KillOffSettle(g, other, *killed);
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

// The fight against the stored character of player `other`, which attacks
// first when `attacked`. The own record is written first, so a death or a
// kill-off leaves both records sound; the other record is read again then,
// since what the view found may have changed on another node.
FightEnd FightOtherPlayer(Game& g, int other, bool attacked) {
  players::PlayerRecord them;
  bool away = false;
  {
    // The record calls set their own place; the fight keeps the one it began at.
    door::ErrorScope held(g.s);
    players::WritePlayer(g.s, g.p, g.p.RecordNumber);
    players::DataHold lock(g.s, g.p.Directory);
    them = players::ReadOtherPlayer(g.s, g.p, other);
    away = players::PlayingElsewhere(g.p, other);
  }
  if (!StandsWithPlayer(g, them.CurrentRoom, them.MazeInPlay))
    return NoLongerHere(g, FighterName(them.PlayerName));
  if (away) return attacked ? FightEnd::kNoFight : AwayElsewhere(g, FighterName(them.PlayerName));
  if (attacked) door::SendAt(g.s, 13, 3, StoredFirstWord(them.PlayerName) + " attacks!      ");
  MonsterSlot& slot = g.MonsterTable[kOtherPlayerSlot];
  slot.Name = FighterName(them.PlayerName);
  slot.Strength = them.Strength;
  g.MonsterHitPoints = g.MonsterStartHitPoints = kOtherPlayerHitPoints;
  g.MonsterStrength = slot.Strength;
  return FightRounds(g, kOtherPlayerSlot, other);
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
  if (mazefile::IsMonsterKind(g.View.Here.Monster)) {
    int slot = g.View.Here.Monster;
    const MonsterSlot& m = g.MonsterTable[slot];
    if (r > m.HitPoints * 1.25 / 100) {
      g.TargetRoom = 0;
      door::SetColour(g.s, Colour::Warning);
      door::SendAt(g.s, 15, 3, " He won't let you pass! ");
      ShortPause(g);
      door::SetColour(g.s, Colour::White);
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
    FightEnd end = FightOtherPlayer(g, other, true);
    if (end == FightEnd::kNoFight) return Continue::kArrival;
    if (end == FightEnd::kRanAway) {
      g.TargetRoom = 0;
      return Continue::kGoalAndFatigue;
    }
    return Continue::kMoveOrBump;
  }
  return Continue::kArrival;
}

bool FightCommand(Game& g) {
  if (mazefile::IsMonsterKind(g.View.Here.Monster)) {
    FightMonster(g, g.View.Here.Monster);
    return true;
  }
  if (g.View.OtherPlayerHere != 0) {
    FightOtherPlayer(g, g.View.OtherPlayerHere, false);
    return true;
  }
  return false;
}

}  // namespace game
