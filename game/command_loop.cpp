// The play itself: one turn per key. A turn redraws the room, announces what
// is in it, reads a command and carries it out; a move ends in the arrival,
// where the goal and fatigue are checked, and every turn that did something
// ends in the end-of-turn bookkeeping (plague, healing) and a fresh view.
//
// The loop is a small state machine over the steps a turn can jump between:
// a refused move goes straight back to the prompt without a redraw, a fight
// can hand the turn back at the arrival or at its end.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "door/session_end.h"
#include "door/terminal.h"
#include "game/play.h"
#include "league/league.h"
#include "machine/basic_text.h"
#include "players/messages.h"
#include "players/players.h"

namespace game {
namespace {

using door::Colour;
using mazefile::Facing;
using mazefile::Pitfall;

enum class Step {
  kTurnEnd,
  kRedraw,
  kPrompt,         // from its first step: the retreat bookkeeping
  kAnnouncements,  // the prompt again after Enter alone
  kDispatch,
  kReaction,        // the monster reaction, then the arrival
  kArrival,         // nothing to move when the target is here
  kMoveOrBump,      // into the target room, or a beep when there is none
  kGoalAndFatigue,  // the goal, fatigue, the turn's end
  kReadAgain,       // the next key, the prompt still standing as it was
};

// Keys a flood may type ahead for nothing before the rest is dropped: a
// person who types ahead does so a few keys at a time.
constexpr int kFloodTypeAhead = 8;
// Seconds between the keys of a flood that still make them one.
constexpr std::chrono::seconds kTypingGap{1};

// A key that did nothing (nothing about the player changed) while the
// caller had typed more: the keys of a flood, faster than anyone types.
// The first few beep and prompt again as every such key does; past them
// what waits is dropped, the prompt stands as it is, and a beep goes out at
// most once a second, so a flood costs neither the machine nor the line.
// Returns true when the prompt is to be left standing.
bool ForNothing(Game& g, bool changed) {
  // Only keys typed ahead start a flood: a caller who waits for each answer
  // is answered every time, however quickly they type. Once in a flood, a
  // pause in its arrival (the line catching up) does not end it; a second
  // without a key for nothing does.
  const door::Moment key_at = g.s.keys.LastCallerKey;
  const bool close_behind =
      key_at >= g.LastKeyForNothing && key_at - g.LastKeyForNothing <= kTypingGap;
  g.LastKeyForNothing = key_at;
  if (changed) {
    g.KeysForNothing = 0;
    return false;
  }
  if (door::CallerTypedAhead(g.s))
    ++g.KeysForNothing;
  else if (g.KeysForNothing <= kFloodTypeAhead || !close_behind)
    g.KeysForNothing = 0;
  if (g.KeysForNothing <= kFloodTypeAhead) return false;
  door::DropCallerTypeAhead(g.s);
  const double now = g.s.clock.Now();
  if (now - g.LastBeep >= 1 || now < g.LastBeep) {
    g.LastBeep = now;
    door::QueueForCaller(g.s, "\a");
  }
  return true;
}

// "The Ogre" is announced as "Ogre".
std::string WithoutFirstWord(const std::string& name) {
  size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

Step Continuation(Continue c) {
  switch (c) {
    case Continue::kArrival:
      return Step::kArrival;
    case Continue::kMoveOrBump:
      return Step::kMoveOrBump;
    case Continue::kGoalAndFatigue:
      return Step::kGoalAndFatigue;
    case Continue::kTurnEnd:
      return Step::kTurnEnd;
  }
  return Step::kArrival;
}

// The plague's loss and the healing of one turn. True when the healing is
// complete this turn.
bool TurnBookkeeping(Game& g) {
  players::PlayerRecord& me = g.p.Me;
  if (me.HealthRate < 20) me.HitPoints -= 1;
  if (!g.Healing) return false;
  me.HealthRate = std::min(me.HealthRate + 1, 20);
  if (me.HitPoints != g.p.MaxHitPoints) {
    me.HitPoints += 1;
    if (me.HitPoints >= g.p.MaxHitPoints) me.HitPoints = g.p.MaxHitPoints;
  }
  if (me.Strength != g.p.MaxStrength) {
    me.Strength += 1;
    if (me.Strength >= g.p.MaxStrength) me.Strength = g.p.MaxStrength;
  }
  if (me.HitPoints == g.p.MaxHitPoints && me.Strength == g.p.MaxStrength) {
    g.Healing = false;
    return true;
  }
  return false;
}

}  // namespace

// Who is in the room with the character. Keys that draw no new view come
// back here, and meanwhile another node may have killed off or moved the
// character the view found: it is announced only while it still stands
// here. Who else stands here now is found by the next view.
void AnnounceCompany(Game& g) {
  ViewFlags& v = g.View;
  if (mazefile::IsMonsterKind(v.Here.Monster))
    door::SendAt(g.s, 13, 3,
                 "There is a " + WithoutFirstWord(g.MonsterTable[v.Here.Monster].Name) + " here!");
  const bool fresh = std::exchange(v.CompanyFresh, false);
  if (v.OtherPlayerHere != 0 && !fresh && !OtherPlayerStillHere(g)) {
    // Its announcement is taken off the screen, cell for cell. The picture
    // stays until the next view, as after a fight with a character that
    // has gone.
    if (v.CompanyShown > 0) door::SendAt(g.s, 14, 3, std::string(v.CompanyShown, ' '));
    v.CompanyShown = 0;
    v.OtherPlayerHere = 0;
  }
  if (v.OtherPlayerHere > 0) {
    const std::string line =
        machine::FirstWord(machine::TrimRight(g.p.Roster[v.OtherPlayerHere - 1].Name)) +
        " is here!";
    door::SendAt(g.s, 14, 3, line);
    v.CompanyShown = line.size();
  }
}

namespace {

void Announce(Game& g) {
  AnnounceCompany(g);
  if (g.View.PitfallKind != Pitfall::kNone && g.View.PitfallKind != Pitfall::kMimic)
    PitfallCheck(g);
  if (g.View.ChestHere()) door::SendAt(g.s, 13, 3, "There is a Chest here!");
}

void CommandPrompt(Game& g) {
  door::SetColour(g.s, Colour::LightRed);
  door::SendAt(g.s, 20, 3, "Your Command: ");
  door::SetColour(g.s, Colour::BrightWhite);
}

// The play screen as the command prompt left it, after a chat or the drop
// to the shell has scrolled it: frame, view, panel, who is here and the
// prompt. The pitfall's turn is not run again.
void RedrawAtPrompt(Game& g) {
  DrawFrame(g);
  RoomView(g);
  DrawMarkers(g);
  AnnounceCompany(g);
  if (g.View.ChestHere()) door::SendAt(g.s, 13, 3, "There is a Chest here!");
  CommandPrompt(g);
  door::UpdateCaller(g.s);
}

// Keeps the redraw hook set for one prompt's answer, however it ends.
class RedrawDuringAnswer {
 public:
  explicit RedrawDuringAnswer(Game& g) : s_(g.s) {
    s_.RedrawAfterChat = [&g] { RedrawAtPrompt(g); };
  }
  ~RedrawDuringAnswer() { s_.RedrawAfterChat = nullptr; }
  RedrawDuringAnswer(const RedrawDuringAnswer&) = delete;
  RedrawDuringAnswer& operator=(const RedrawDuringAnswer&) = delete;

 private:
  door::Session& s_;
};

// The fatigue of a step: Moves / HealthRate a whole number above 0. A
// HealthRate of 0 (a record never given a character) tires nobody.
void Fatigue(Game& g) {
  players::PlayerRecord& me = g.p.Me;
  if (me.HealthRate <= 0) return;
  double q = static_cast<double>(me.Moves) / me.HealthRate;
  if (q > 0 && q == std::floor(q)) me.Strength -= 1;
}

void ClearPlayScreen(Game& g) {
  door::ClearScreen(g.s, "");
}

// The commands. Each carries out its key and says where the turn goes on:
// the monster's reaction and the arrival for whatever may have moved the
// character, the turn's end for what only changed the view or the screen,
// the prompt again for what was refused.
Step StepAhead(Game& g) {
  players::PlayerRecord& me = g.p.Me;
  g.TargetRoom = g.Maze.Link(me.CurrentRoom, Facing::FromStored(me.Facing));
  g.StepTaken = true;
  me.Moves += 1;
  return Step::kReaction;
}

Step TurnRight(Game& g) {
  g.p.Me.Facing = Facing::FromStored(g.p.Me.Facing).Right().Stored();
  return Step::kTurnEnd;
}

Step TurnLeft(Game& g) {
  g.p.Me.Facing = Facing::FromStored(g.p.Me.Facing).Left().Stored();
  return Step::kTurnEnd;
}

Step TurnRound(Game& g) {
  g.p.Me.Facing = Facing::FromStored(g.p.Me.Facing).Behind().Stored();
  return Step::kTurnEnd;
}

// A climb through the hole here to `target` (0: no hole that way): a step
// taken, one level up or down. True when there was a hole to climb.
bool Climb(Game& g, int target, int level_change) {
  players::PlayerRecord& me = g.p.Me;
  g.TargetRoom = target;
  if (target <= 0) return false;
  g.StepTaken = true;
  me.Moves += 1;
  me.Level += level_change;
  return true;
}

Step ClimbUp(Game& g) {
  // Climbing out of a Hole to No-Where disarms it.
  if (Climb(g, g.Maze.Up(g.p.Me.CurrentRoom), +1) && g.View.PitfallKind == Pitfall::kArmedHole)
    g.View.PitfallKind = Pitfall::kNone;
  return Step::kReaction;
}

Step ClimbDown(Game& g) {
  if (Climb(g, g.Maze.Down(g.p.Me.CurrentRoom), -1) && g.View.PitfallKind == Pitfall::kArmedHole) {
    TrapDoor(g);
    g.TargetRoom = 0;
  }
  return Step::kReaction;
}

[[noreturn]] Step Quit(Game& g) {
  door::SendAt(g.s, 20, 3, "");
  door::PauseForKey(g.s);
  door::SessionEnd(g.s);
}

Step OpenChest(Game& g) {
  if (TakeChest(g)) return Step::kGoalAndFatigue;
  Beep(g);
  return Step::kPrompt;
}

Step Retreat(Game& g) {
  if (g.PreviousRoom == 0) return Step::kReaction;
  g.TargetRoom = g.PreviousRoom;
  return Step::kArrival;
}

Step Fight(Game& g) {
  if (FightCommand(g)) return Step::kGoalAndFatigue;
  Beep(g);
  return Step::kPrompt;
}

Step StartOver(Game& g) {
  g.p.Me.CurrentRoom = g.Maze.StartRoom;
  g.p.Me.Points = 0;
  g.p.StartRoomOfMaze = g.Maze.StartRoom;
  players::NewCharacter(g.s, g.p);
  return Step::kTurnEnd;
}

Step Heal(Game& g) {
  g.Healing = true;
  door::SendAt(g.s, 16, 3, "You are now Healing.");
  return Step::kReaction;
}

Step BuyWeapon(Game& g) {
  WeaponShop(g);
  return Step::kTurnEnd;
}

// A screen of its own (mail, the scoreboard): the play screen is drawn anew
// after it.
template <void (*Show)(Game&)>
Step OwnScreen(Game& g) {
  ClearPlayScreen(g);
  Show(g);
  DrawFrame(g);
  return Step::kTurnEnd;
}

void WriteMail(Game& g) {
  players::SendMail(g.s, g.p);
}
void ReadMail(Game& g) {
  players::CheckMailbox(g.s, g.p);
}
void Players(Game& g) {
  players::ShowScoreboard(g.s, g.p);
  league::ShowLeagueTable(g.s, g.p);
}
void SwapLayout(Game& g) {
  g.AltLayout = 1 - g.AltLayout;
}

Step NoCommand(Game&) {
  return Step::kReaction;
}

struct Command {
  const char* keys;  // the digit of the number pad and the letter
  Step (*run)(Game&);
};

constexpr Command kCommands[] = {
    {"8N", StepAhead},
    {"6E", TurnRight},
    {"4W", TurnLeft},
    {"2S", TurnRound},
    {"9U", ClimbUp},
    {"3D", ClimbDown},
    {"Q", Quit},
    {"7G", OpenChest},
    {"0R", Retreat},
    {"5F", Fight},
    {"X", StartOver},
    {"H", Heal},
    {"B", BuyWeapon},
    {"M", OwnScreen<WriteMail>},
    {"C", OwnScreen<ReadMail>},
    {"P", OwnScreen<Players>},
    {"L", OwnScreen<SwapLayout>},
};

// Any other key does nothing, and the monster still gets its turn.
Step Dispatch(Game& g, char key) {
  for (const Command& c : kCommands)
    if (std::string_view(c.keys).find(key) != std::string_view::npos) return c.run(g);
  return NoCommand(g);
}

// Into the target room; with none, the key moved nothing: it costs no
// move, and beeps unless it was one of a flood. `before` is the own record
// as the key found it.
Step MoveOrBump(Game& g, const std::string& before) {
  players::PlayerRecord& me = g.p.Me;
  if (g.TargetRoom == 0) {
    me.Moves = g.MovesAtDispatch;
    g.StepTaken = false;
    if (ForNothing(g, players::EncodePlayer(me) != before)) return Step::kReadAgain;
    Beep(g);
    return Step::kPrompt;
  }
  me.CurrentRoom = g.TargetRoom;
  return Step::kGoalAndFatigue;
}

// The goal reached wins the game; every turn that gets here tires.
Step GoalAndFatigue(Game& g) {
  players::PlayerRecord& me = g.p.Me;
  // Room 0 is no room: a maze saved without a goal (EndRoom 0) is not won
  // by a character trapped outside it.
  if (me.CurrentRoom == g.Maze.EndRoom && me.CurrentRoom != 0) {
    RoomView(g);
    DrawMarkers(g);
    WinGame(g);
  }
  Fatigue(g);
  return Step::kTurnEnd;
}

}  // namespace

void Beep(Game& g) {
  door::SendBellLine(g.s);
}

void CommandLoop(Game& g) {
  door::Session& s = g.s;
  players::PlayerRecord& me = g.p.Me;
  if (!mazefile::IsStoredRoom(me.CurrentRoom)) me.CurrentRoom = 0;
  if (me.CurrentRoom == 0) me.CurrentRoom = g.Maze.StartRoom;
  RoomView(g);

  bool healed_message = false;
  std::string before;  // the own values as the key being acted on found them
  Step step = Step::kRedraw;
  std::string command;  // the key read at the command prompt
  for (;;) {
    switch (step) {
      case Step::kTurnEnd:
        g.KeysForNothing = 0;
        healed_message = TurnBookkeeping(g);
        RoomView(g);
        step = Step::kRedraw;
        break;

      case Step::kRedraw:
        if (g.StepTaken) {
          me.Points += 1;
          g.StepTaken = false;
        }
        DrawMarkers(g);
        // Shown after the markers, which clear the message area it sits in.
        if (healed_message) door::SendAt(s, 15, 3, "You are completely healed.");
        healed_message = false;
        step = Step::kPrompt;
        break;

      case Step::kPrompt:
        if (g.TargetRoom > 0 && g.TargetRoom != g.LastRoom) {
          g.PreviousRoom = g.LastRoom;
          g.LastRoom = g.TargetRoom;
        }
        step = Step::kAnnouncements;
        break;

      case Step::kAnnouncements:
        Announce(g);
        if (me.HitPoints <= 0) {
          door::SetColour(s, Colour::Blue);
          door::SendAt(s, 15, 3, "You are DEAD!");
          LoseGame(g);
        }
        {
          // A drop to the shell taken while the prompt is drawn scrolls the
          // screen as much as one during the answer.
          RedrawDuringAnswer redraw(g);
          CommandPrompt(g);
        }
        [[fallthrough]];

      case Step::kReadAgain: {
        RedrawDuringAnswer redraw(g);
        command = door::ReadKey(s);
      }
        if (!command.empty())
          step = Step::kDispatch;
        else
          step = ForNothing(g, false) ? Step::kReadAgain : Step::kAnnouncements;
        break;

      case Step::kDispatch:
        before = players::EncodePlayer(me);
        g.MovesAtDispatch = me.Moves;
        g.TargetRoom = me.CurrentRoom;
        step = Dispatch(g, command[0]);
        break;

      case Step::kReaction:
        step = Continuation(MonsterReaction(g));
        break;

      case Step::kArrival:
        if (g.TargetRoom == me.CurrentRoom) g.TargetRoom = 0;
        step = Step::kMoveOrBump;
        break;

      case Step::kMoveOrBump:
        step = MoveOrBump(g, before);
        break;

      case Step::kGoalAndFatigue:
        step = GoalAndFatigue(g);
        break;
    }
  }
}

}  // namespace game
