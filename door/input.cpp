// Terminal input: answers read from the sysop's keyboard and the caller's
// line at once, the inactivity limit, the carrier watch and the way back to
// the BBS. Every wait is one poll on both sources with a timeout of a
// second, so the watches keep running and an idle door uses no CPU.
#include <cmath>
#include <csignal>
#include <optional>
#include <string>

#include "door/terminal.h"
#include "machine/basic_text.h"

namespace door {
namespace {

constexpr size_t kMaxAnswer = 255;
using term::plain::kBackspace, term::plain::kBell, term::plain::kEnter, term::plain::kRubOut;
// Ctrl+R and Ctrl+L: the keys that redraw a screen in many a terminal program.
constexpr uint8_t kRepaint = 18, kFormFeed = 12;

bool HangUpSignalled(const Session& s) {
  return s.HangUpSignal != nullptr && *s.HangUpSignal != 0;
}

// The next key of the answer: the type-ahead stack first, then the sysop's
// keyboards, then the caller's line. A sysop key that is a function or cursor
// key comes back as 0, which sorts before the blank and is ignored.
std::optional<uint8_t> TakeKey(Session& s) {
  if (!s.TypeAhead.empty()) {
    uint8_t k = static_cast<uint8_t>(s.TypeAhead.front());
    s.TypeAhead.erase(0, 1);
    return k;
  }
  CheckCarrier(s);
  if (std::optional<term::Key> key = TakeSysopKey(s)) {
    // In a local game the player is at the console.
    if (s.LocalMode) s.LastCallerKey = s.clock.Now();
    return key->extended ? uint8_t{0} : key->code;
  }
  return TakeCallerByte(s);
}

// After Enter: "N;E;E" answers N and leaves E, CR, E, CR for the next calls.
void StackTypeAhead(Session& s) {
  size_t semi = s.AnswerLine.find(';');
  if (semi == std::string::npos) return;
  s.TypeAhead += s.AnswerLine.substr(semi + 1);
  s.AnswerLine.resize(semi);
  for (char& c : s.TypeAhead) {
    if (c == ';') c = '\r';
  }
  s.TypeAhead += '\r';
}

}  // namespace

void ReadAnswer(Session& s) {
  // Taken now: the prompt's own page pause reads an answer of its own.
  const int max_length = s.AnswerMaxLength;
  const bool no_echo = s.NoEcho;
  SendPrompt(s);
  s.AnswerLine.clear();
  s.LineCount = 0;
  s.IdleMinutes = "5";
  s.IdleDeadline = s.clock.Now() + kIdleSeconds;
  bool woke = false;
  uint8_t k = 0;
  for (;;) {
    PollSysopKeys(s);
    // Only a local game that started waits for ever. A door start waits 5
    // minutes even before its line is open, and a start that failed does
    // whatever started it (entry 28 "LOCAL" or a DOOR32.SYS of comm type 0
    // too): its pause at an unwatched console must not hold the node.
    const bool waits_for_ever = s.LocalMode && s.StartFailure.empty();
    if (!waits_for_ever && s.clock.Now() > s.IdleDeadline) {
      s.NoticeText =
          "No input in " + s.IdleMinutes + " minutes! You will now be returned to the BBS.";
      ShowNotice(s);
      ReturnToBbs(s);
    }
    std::optional<uint8_t> key = TakeKey(s);
    if (!key && !AnyoneCanAnswer(s)) {
      // Nobody can answer (a door start that failed before its port was
      // open, with no sysop terminal; a local game whose terminal has gone):
      // take it as Enter instead of hanging.
      key = kEnter;
    }
    if (!key) {
      WaitForKeys(s, woke);
      continue;
    }
    woke = false;
    k = *key;
    if (k == kEnter) {
      if (!no_echo) {
        s.OutText.clear();
        SendLine(s);
      }
      StackTypeAhead(s);
      break;
    }
    // DEL is what most terminals send for the backspace key.
    if (k == kBackspace || k == kBell || k == kRubOut) {
      if (!s.AnswerLine.empty()) {
        s.AnswerLine.pop_back();
        if (!no_echo) {
          s.screen.Print(s.LocalErase);
          QueueForCaller(s, s.RemoteErase);
        }
      }
      continue;
    }
    if (k == kRepaint || k == kFormFeed) {
      RepaintCaller(s);
      continue;
    }
    if (k < 32) continue;
    if (!no_echo) {
      std::string echo(1, static_cast<char>(k));
      s.screen.Print(echo);
      QueueForCaller(s, echo);
    }
    if (s.AnswerLine.size() < kMaxAnswer) {
      s.AnswerLine.push_back(static_cast<char>(k));
      if (max_length > 0 && s.AnswerLine.size() == static_cast<size_t>(max_length)) break;
    }
    CheckCarrier(s);
  }
  s.StayOnLine = false;
  s.OutText.clear();
  s.PendingSequence.clear();
  s.AnswerMaxLength = 0;
  s.NoEcho = false;
  s.LastKey = std::string(1, static_cast<char>(k));
  Flush(s);
}

void CheckCarrier(Session& s) {
  bool signalled = HangUpSignalled(s);
  if (!Remote(s)) {
    // A local session has no carrier, but a hang-up or terminate signal
    // still means nobody is left to play. When it is the terminal's own
    // hang-up, the game ends in order first (the record kept).
    if (signalled) {
      ConsoleHasGone(s);
      ReturnToBbs(s);
    }
    return;
  }
  // The door's controlling terminal may be the sysop's while the caller is
  // on a line of its own: its hang-up signal is the console's going away,
  // not the caller's.
  if (signalled && *s.HangUpSignal == SIGHUP && ConsoleHasGone(s)) {
    *s.HangUpSignal = 0;
    signalled = false;
  }
  if (!signalled && s.line->Carrier()) return;
  s.CallerBuffer.clear();
  s.screen.SetWindow(1, 25);
  s.screen.Clear();
  for (int i = 0; i < 4; ++i) s.screen.NewLine();
  s.screen.SetColour(12, 0);
  int column = static_cast<int>(std::floor((51.0 - static_cast<double>(s.BbsName.size())) / 2));
  s.screen.MoveTo(s.screen.Row(), std::max(column, 1));
  s.screen.Print("Carrier has been Dropped - Returning to " + s.BbsName);
  s.screen.NewLine();
  ReturnToBbs(s);
}

void ReturnToBbs(Session& s) {
  if (s.line) {
    // Whatever is still buffered goes out while the caller can take it.
    try {
      if (s.Thin) s.CallerBuffer = s.Thin->Finish(s.CallerBuffer);
      if (!s.CallerBuffer.empty() && s.line->Carrier()) s.line->Write(s.CallerBuffer);
    } catch (const std::exception&) {
    }
    s.CallerBuffer.clear();
    s.line->Close();
    if (s.PortOpen) s.line->RaiseDtr();
    s.PortOpen = false;
  }
  s.console.Present(s.screen);
  throw SessionOver{0};
}

}  // namespace door
