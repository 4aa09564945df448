// What the rooms hold besides monsters: chests with their five treasures (and
// the mimic that looks like one), the five pitfalls, and the weapon shop.
//
// Every event that prints a message ends with the event close, so the caller
// reads it before the next view clears the message area.
#include <string>
#include <utility>
#include <vector>

#include "door/terminal.h"
#include "game/play.h"
#include "machine/basic_text.h"

namespace game {
namespace {

using machine::Digits;

using mazefile::Pitfall;

// Weapon and armour classes.
constexpr int kBoughtAxe = 1;
constexpr int kBoughtSword = 2;
constexpr int kMagicAxe = 3;
constexpr int kMagicSword = 4;
constexpr int kChainMail = 3;
constexpr int kPlateMail = 4;

// The four magic finds, treasure kinds 2 to 5.
struct Find {
  bool weapon;  // else armour
  int bonus;    // strength for a weapon, hit points for armour
  int level;    // the class it gives
  const char* name;
  const char* text;
};
constexpr Find kFinds[] = {
    {true, 5, kMagicAxe, "Axe   ", "You found a Magic Axe!   "},
    {true, 8, kMagicSword, "Sword ", "You found a Magic Sword! "},
    {false, 5, kChainMail, "Chain ", "You found some Chain Mail! "},
    {false, 8, kPlateMail, "Plate ", "You found some Plate Mail! "},
};

// Rejection draws before the teleporter picks from the list of possible
// targets instead; in any maze with a few linked rooms the draws find one.
constexpr int kTeleportDraws = 1000;

void EventClose(Game& g) {
  door::SendAt(g.s, 20, 3, "");
  door::PauseForKey(g.s);
}

void Message(Game& g, int row, const std::string& text) {
  door::SendAt(g.s, row, 3, text);
}

void GiveTreasure(Game& g, int kind) {
  auto& me = g.p.Me;
  auto& p = g.p;
  std::string text = "Nothing of Interest...   ";
  switch (kind) {
    case 1: {
      int found = g.s.random.Between(500, 1);
      me.Gold += static_cast<float>(found);
      text = "You found $" + Digits(found) + "!           ";
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      // A find is taken only when it raises the class; the new cap is the
      // raised current value.
      const Find& f = kFinds[kind - 2];
      int& held = f.weapon ? p.WeaponClass : p.ArmourClass;
      if (held < f.level) {
        if (f.weapon) {
          me.Strength += f.bonus;
          p.MaxStrength = me.Strength;
          me.WeaponName = f.name;
        } else {
          me.HitPoints += f.bonus;
          p.MaxHitPoints = me.HitPoints;
          me.ArmourName = f.name;
        }
        held = f.level;
        text = f.text;
      }
      break;
    }
    default:
      break;
  }
  Message(g, 13, text);
  EventClose(g);
}

bool HasLink(const mazefile::RoomTable& m, int r) {
  return m.NorthRoom[r] || m.SouthRoom[r] || m.EastRoom[r] || m.WestRoom[r] || m.UpRoom[r] ||
         m.DownRoom[r];
}

bool TeleportTarget(const mazefile::RoomTable& m, int r) {
  return HasLink(m, r) || r == m.EndRoom;
}

// A room with a passage or a hole, or the end room; 0 when the maze has none.
int DrawTeleportRoom(Game& g) {
  for (int i = 0; i < kTeleportDraws; ++i) {
    int r = g.s.random.Between(mazefile::kRoomCount, 1);
    if (TeleportTarget(g.Maze, r)) return r;
  }
  std::vector<int> targets;
  for (int r = 1; r <= mazefile::kRoomCount; ++r) {
    if (TeleportTarget(g.Maze, r)) targets.push_back(r);
  }
  if (targets.empty()) return 0;
  return targets[g.s.random.Between(static_cast<int>(targets.size()), 0)];
}

void Teleport(Game& g) {
  int r = DrawTeleportRoom(g);
  if (r == 0) {
    // A maze without a single passage has nowhere to send the player.
    g.View.PitfallKind = Pitfall::kNone;
    return;
  }
  g.p.Me.CurrentRoom = r;
  Message(g, 13, "You feel disoriented...");
  Message(g, 14, "...And find yourself in");
  Message(g, 15, "another room!");
  RoomView(g);
  g.View.PitfallKind = Pitfall::kNone;
  EventClose(g);
}

void Plague(Game& g) {
  g.p.Me.HealthRate = 1;
  Message(g, 13, "You've caught a plague!");
  g.View.PitfallKind = Pitfall::kNone;
  EventClose(g);
}

void PitOfNoReturn(Game& g) {
  Message(g, 13, "You have fallen through");
  Message(g, 14, "the floor with NO escape!");
  g.View.PitfallKind = Pitfall::kNone;
  g.PreviousRoom = 0;
  DrawPicture(g, "000000");
  g.p.Me.CurrentRoom = 0;
  g.p.Me.MazeInPlay = 0;
  EventClose(g);
}

}  // namespace

bool TakeChest(Game& g) {
  if (!g.View.ChestHere()) return false;
  int room = g.p.Me.CurrentRoom;
  // The chest is gone whatever it held.
  if (mazefile::IsMazeRoom(room)) g.Maze.Contents[room] = 0;
  const int kind = std::exchange(g.View.Here.Treasure, 0);
  g.View.Here.Trap = Pitfall::kNone;  // a mimic's chest is gone too
  if (g.View.PitfallKind == Pitfall::kMimic) {
    auto& me = g.p.Me;
    Message(g, 13, "The chest comes alive...");
    Message(g, 14, "...and eats you whole!");
    Message(g, 15, "You are DEAD!");
    me.HitPoints = 0;
    me.Strength = 0;
    g.View.PitfallKind = Pitfall::kNone;
    me.MazeInPlay = 0;
    // LoseGame's pause is the mimic's event close.
    LoseGame(g);
  }
  GiveTreasure(g, kind);
  g.p.Me.Points += g.p.Me.Gold;
  return true;
}

void PitfallCheck(Game& g) {
  switch (g.View.PitfallKind) {
    case Pitfall::kTeleporter:
      Teleport(g);
      break;
    case Pitfall::kPlague:
      Plague(g);
      break;
    case Pitfall::kPit:
      PitOfNoReturn(g);
      break;
    case Pitfall::kHoleToNowhere:
      g.View.PitfallKind = Pitfall::kArmedHole;
      break;
    case Pitfall::kArmedHole:
      TrapDoor(g);
      break;
    default:
      break;
  }
}

void TrapDoor(Game& g) {
  Message(g, 13, "You climb down the hole");
  Message(g, 14, "and the hole is covered!");
  Message(g, 15, "You are TRAPPED!!       ");
  g.View.PitfallKind = Pitfall::kNone;
  g.PreviousRoom = 0;
  DrawPicture(g, "000000");
  g.p.Me.CurrentRoom = 0;
  EventClose(g);
}

void WeaponShop(Game& g) {
  auto& me = g.p.Me;
  auto& p = g.p;
  if (me.Gold < 500) {
    Message(g, 13, "You cannot afford anything.");
    EventClose(g);
    return;
  }
  Message(g, 14, "1 - Axe   = $500");
  bool sword_on_offer = me.Gold >= 750;
  if (sword_on_offer) Message(g, 15, "2 - Sword = $750");
  Message(g, 16, "Q - Quit Weapons");
  std::string key;
  while (key.empty()) {
    Message(g, 20, std::string(26, ' '));
    door::SetColour(g.s, door::Colour::BrightWhite);
    Message(g, 20, "Your selection: ");
    key = door::ReadKey(g.s);
  }
  if (key == "1" && p.WeaponClass < kBoughtAxe) {
    me.Gold -= 500;
    me.Strength += 1;
    p.MaxStrength = me.Strength;
    Message(g, 17, "You bought an Axe.   ");
    me.WeaponName = "Axe   ";
    p.WeaponClass = kBoughtAxe;
  } else if (key == "2" && sword_on_offer && p.WeaponClass < kBoughtSword) {
    me.Gold -= 750;
    me.HitPoints += 2;
    p.MaxHitPoints = me.HitPoints;
    Message(g, 17, "You bought a Sword.   ");
    me.WeaponName = "Sword ";
    p.WeaponClass = kBoughtSword;
  }
  EventClose(g);
}

}  // namespace game
