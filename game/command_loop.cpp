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

#include "door/session_end.h"
#include "door/terminal.h"
#include "game/play.h"
#include "platform/basic_text.h"
#include "league/league.h"
#include "players/messages.h"
#include "players/players.h"

namespace game {
namespace {

using door::Colour;

enum class Step {
  kTurnEnd,
  kRedraw,
  kPrompt,         // from its first step: the retreat bookkeeping
  kAnnouncements,  // the prompt again after Enter alone
  kDispatch,
  kReaction,      // the monster reaction, then the arrival
  kArrival,       // step 1: nothing to move when the target is here
  kArrivalStep2,  // step 2: a refused move beeps
  kArrivalStep4,  // step 4: the goal, fatigue, the turn's end
};

void SetColour(Game& g, Colour c) {
  g.s.OutText.clear();
  door::SendColoured(g.s, c);
}

bool ValidRoom(int room) {
  return room >= 0 && room <= mazefile::kRoomCount;
}

int AheadLink(const Game& g) {
  int r = g.p.Me.CurrentRoom;
  if (!ValidRoom(r)) return 0;
  int to = 0;
  switch (g.p.Me.Facing) {
    case 1:
      to = g.Maze.NorthRoom[r];
      break;
    case 2:
      to = g.Maze.EastRoom[r];
      break;
    case 3:
      to = g.Maze.SouthRoom[r];
      break;
    case 4:
      to = g.Maze.WestRoom[r];
      break;
  }
  return ValidRoom(to) ? to : 0;
}

int HoleLink(const Game& g, const std::array<int, mazefile::kRoomCount + 1>& table) {
  int r = g.p.Me.CurrentRoom;
  if (!ValidRoom(r)) return 0;
  return ValidRoom(table[r]) ? table[r] : 0;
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
    case Continue::kArrivalStep2:
      return Step::kArrivalStep2;
    case Continue::kArrivalStep4:
      return Step::kArrivalStep4;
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

void Announce(Game& g) {
  const ViewFlags& v = g.View;
  if (v.MonsterHere && v.MonsterType >= 1 && v.MonsterType <= 6)
    door::SendAt(g.s, 13, 3,
                 "There is a " + WithoutFirstWord(g.MonsterTable[v.MonsterType].Name) + " here!");
  if (v.OtherPlayerHere > 0 && v.OtherPlayerHere <= g.p.PlayerCount())
    door::SendAt(g.s, 14, 3,
                 platform::FirstWord(platform::TrimRight(g.p.Roster[v.OtherPlayerHere - 1].Name)) +
                     " is here!");
  if (g.View.PitfallKind != 0 && g.View.PitfallKind != 2) PitfallCheck(g);
  if (g.View.ChestHere) door::SendAt(g.s, 13, 3, "There is a Chest here!");
}

// The fatigue of a step: Moves / HealthRate a whole number above 0. A
// HealthRate of 0 (a record never given a character) tires nobody.
void Fatigue(Game& g) {
  players::PlayerRecord& me = g.p.Me;
  if (me.HealthRate <= 0) return;
  double q = static_cast<double>(me.Moves) / me.HealthRate;
  if (q > 0 && q == std::floor(q)) me.Strength -= 1;
}

void ClearPlayScreen(Game& g) {
  g.s.OutText.clear();
  door::ClearScreen(g.s);
}

}  // namespace

void Beep(Game& g) {
  g.s.PendingSequence = "\a";
  g.s.OutText.clear();
  door::SendLine(g.s);
}

void CommandLoop(Game& g) {
  door::Session& s = g.s;
  players::PlayerRecord& me = g.p.Me;
  if (!ValidRoom(me.CurrentRoom)) me.CurrentRoom = 0;
  if (me.CurrentRoom == 0) me.CurrentRoom = g.Maze.StartRoom;
  RoomView(g);

  bool healed_message = false;
  Step step = Step::kRedraw;
  for (;;) {
    switch (step) {
      case Step::kTurnEnd:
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
          SetColour(g, Colour::Blue);
          door::SendAt(s, 15, 3, "You are DEAD!");
          LoseGame(g);
        }
        SetColour(g, Colour::LightRed);
        door::SendAt(s, 20, 3, "Your Command: ");
        SetColour(g, Colour::BrightWhite);
        s.AnswerMaxLength = 1;
        s.NoEcho = true;
        s.OutText.clear();
        door::ReadAnswer(s);
        step = s.AnswerLine.empty() ? Step::kAnnouncements : Step::kDispatch;
        break;

      case Step::kDispatch: {
        char key = platform::UpperCase(s.AnswerLine)[0];
        g.MovesAtDispatch = me.Moves;
        g.TargetRoom = me.CurrentRoom;
        step = Step::kReaction;
        switch (key) {
          case '8':
          case 'N':
            g.TargetRoom = AheadLink(g);
            g.StepTaken = true;
            me.Moves += 1;
            break;
          case '6':
          case 'E':
            me.Facing = me.Facing >= 4 ? 1 : me.Facing + 1;
            step = Step::kTurnEnd;
            break;
          case '4':
          case 'W':
            me.Facing = me.Facing <= 1 ? 4 : me.Facing - 1;
            step = Step::kTurnEnd;
            break;
          case '2':
          case 'S':
            me.Facing = me.Facing <= 2 ? me.Facing + 2 : me.Facing - 2;
            step = Step::kTurnEnd;
            break;
          case '9':
          case 'U':
            g.TargetRoom = HoleLink(g, g.Maze.UpRoom);
            if (g.TargetRoom > 0) {
              g.StepTaken = true;
              me.Moves += 1;
              me.Level += 1;
              if (g.View.PitfallKind == 6) g.View.PitfallKind = 0;
            }
            break;
          case '3':
          case 'D':
            g.TargetRoom = HoleLink(g, g.Maze.DownRoom);
            if (g.TargetRoom > 0) {
              g.StepTaken = true;
              me.Moves += 1;
              me.Level -= 1;
              if (g.View.PitfallKind == 6) {
                TrapDoor(g);
                g.TargetRoom = 0;
              }
            }
            break;
          case 'Q':
            door::SendAt(s, 20, 3, "");
            door::PauseForKey(s);
            door::SessionEnd(s);
          case '7':
          case 'G':
            if (TakeChest(g)) {
              step = Step::kArrivalStep4;
            } else {
              Beep(g);
              step = Step::kPrompt;
            }
            break;
          case '0':
          case 'R':
            if (g.PreviousRoom != 0) {
              g.TargetRoom = g.PreviousRoom;
              step = Step::kArrival;
            }
            break;
          case '5':
          case 'F':
            if (FightCommand(g)) {
              step = Step::kArrivalStep4;
            } else {
              Beep(g);
              step = Step::kPrompt;
            }
            break;
          case 'X':
            me.CurrentRoom = g.Maze.StartRoom;
            me.Points = 0;
            g.p.StartRoomOfMaze = g.Maze.StartRoom;
            players::NewCharacter(s, g.p);
            step = Step::kTurnEnd;
            break;
          case 'H':
            g.Healing = true;
            door::SendAt(s, 16, 3, "You are now Healing.");
            break;
          case 'B':
            WeaponShop(g);
            step = Step::kTurnEnd;
            break;
          case 'M':
            ClearPlayScreen(g);
            players::SendMail(s, g.p);
            DrawFrame(g);
            step = Step::kTurnEnd;
            break;
          case 'C':
            ClearPlayScreen(g);
            players::CheckMailbox(s, g.p);
            DrawFrame(g);
            step = Step::kTurnEnd;
            break;
          case 'P':
            ClearPlayScreen(g);
            players::ShowScoreboard(s, g.p);
            league::ShowLeagueTable(s, g.p);
            DrawFrame(g);
            step = Step::kTurnEnd;
            break;
          case 'L':
            ClearPlayScreen(g);
            g.AltLayout = 1 - g.AltLayout;
            DrawFrame(g);
            step = Step::kTurnEnd;
            break;
          default:
            break;
        }
        break;
      }

      case Step::kReaction:
        step = Continuation(MonsterReaction(g));
        break;

      case Step::kArrival:
        if (g.TargetRoom == me.CurrentRoom) g.TargetRoom = 0;
        step = Step::kArrivalStep2;
        break;

      case Step::kArrivalStep2:
        if (g.TargetRoom == 0) {
          me.Moves = g.MovesAtDispatch;
          g.StepTaken = false;
          Beep(g);
          step = Step::kPrompt;
          break;
        }
        me.CurrentRoom = g.TargetRoom;
        step = Step::kArrivalStep4;
        break;

      case Step::kArrivalStep4:
        // Room 0 is no room: a maze saved without a goal (EndRoom 0) is not
        // won by a character trapped outside it.
        if (me.CurrentRoom == g.Maze.EndRoom && me.CurrentRoom != 0) {
          RoomView(g);
          DrawMarkers(g);
          WinGame(g);
        }
        Fatigue(g);
        step = Step::kTurnEnd;
        break;
    }
  }
}

}  // namespace game
