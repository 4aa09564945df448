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
#include "machine/hang_up.h"

namespace door {
namespace {

constexpr size_t kMaxAnswer = 255;
using term::plain::kBackspace, term::plain::kBell, term::plain::kEnter, term::plain::kRubOut;
// Ctrl+R and Ctrl+L: the keys that redraw a screen in many a terminal program.
constexpr uint8_t kRepaint = 18, kFormFeed = 12;

// The next key of the answer: the type-ahead stack first, then the sysop's
// keyboards, then the caller's line. A sysop key that is a function or cursor
// key comes back as 0, which sorts before the blank and is ignored.
std::optional<uint8_t> TakeKey(Session& s) {
  if (!s.answers.TypeAhead.empty()) {
    uint8_t k = static_cast<uint8_t>(s.answers.TypeAhead.front());
    s.answers.TypeAhead.erase(0, 1);
    return k;
  }
  CheckCarrier(s);
  if (std::optional<term::Key> key = TakeSysopKey(s)) {
    // In a local game the player is at the console.
    if (s.start.LocalMode) s.keys.LastCallerKey = Now(s.clock);
    return key->extended ? uint8_t{0} : key->code;
  }
  return TakeCallerByte(s);
}

// After Enter: "N;E;E" answers N and leaves E, CR, E, CR for the next calls.
void StackTypeAhead(Session& s, std::string& answer) {
  size_t semi = answer.find(';');
  if (semi == std::string::npos) return;
  s.answers.TypeAhead += answer.substr(semi + 1);
  answer.resize(semi);
  for (char& c : s.answers.TypeAhead) {
    if (c == ';') c = '\r';
  }
  s.answers.TypeAhead += '\r';
}

// The answer a prompt is waiting for, while it waits: a chat that cuts in
// discards what was typed of it. A prompt read inside a hot key's handler
// (the shell's pause) has its own, and the one it cut into comes back after.
class TypingScope {
 public:
  TypingScope(Session& s, std::string& answer) : s_(s), outer_(s.answers.Typing) {
    s.answers.Typing = &answer;
  }
  ~TypingScope() { s_.answers.Typing = outer_; }
  TypingScope(const TypingScope&) = delete;
  TypingScope& operator=(const TypingScope&) = delete;

 private:
  Session& s_;
  std::string* outer_;
};

}  // namespace

std::string ReadAnswer(Session& s, std::string_view prompt, AnswerOptions options) {
  SendPrompt(s, prompt);
  std::string answer;
  TypingScope typing(s, answer);
  s.caller.LineCount = 0;
  s.answers.IdleDeadline = Now(s.clock) + kIdleLimit;
  bool woke = false;
  bool entered = false;
  for (;;) {
    PollSysopKeys(s);
    // Only a local game that started waits for ever. A door start waits 5
    // minutes even before its line is open, and a start that failed does
    // whatever started it (entry 28 "LOCAL" or a DOOR32.SYS of comm type 0
    // too): its pause at an unwatched console must not hold the node.
    const bool waits_for_ever = s.start.LocalMode && s.StartFailure.empty();
    if (!waits_for_ever && Now(s.clock) > s.answers.IdleDeadline) {
      ShowNotice(s, "No input in " + machine::Digits(static_cast<double>(kIdleLimit.count())) +
                        " minutes! You will now be returned to the BBS.");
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
    const uint8_t k = *key;
    if (k == kEnter) {
      if (options.echo) SendLine(s, "");
      StackTypeAhead(s, answer);
      entered = true;
      break;
    }
    // DEL is what most terminals send for the backspace key.
    if (k == kBackspace || k == kBell || k == kRubOut) {
      if (!answer.empty()) {
        answer.pop_back();
        if (options.echo) {
          s.screen.Print(s.caller.LocalErase);
          QueueForCaller(s, s.caller.RemoteErase);
        }
      }
      continue;
    }
    if (k == kRepaint || k == kFormFeed) {
      RepaintCaller(s);
      continue;
    }
    if (k < 32) continue;
    if (options.echo) {
      std::string echo(1, static_cast<char>(k));
      s.screen.Print(echo);
      QueueForCaller(s, echo);
    }
    if (answer.size() < kMaxAnswer) {
      answer.push_back(static_cast<char>(k));
      if (options.max > 0 && answer.size() == static_cast<size_t>(options.max)) break;
    }
    CheckCarrier(s);
  }
  Flush(s);
  if (options.end_full_line && !entered) SendLine(s, "");
  return answer;
}

std::string ReadKey(Session& s) {
  return machine::UpperCase(ReadAnswer(s, "", {.max = 1, .echo = false}));
}

void CheckCarrier(Session& s) {
  bool signalled = machine::HangUpSignalled(s.HangUpSignal);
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
  s.caller.Buffer.clear();
  s.screen.SetWindow(1, 25);
  s.screen.Clear();
  for (int i = 0; i < 4; ++i) s.screen.NewLine();
  s.screen.SetColour(12, 0);
  int column =
      static_cast<int>(std::floor((51.0 - static_cast<double>(s.start.BbsName.size())) / 2));
  s.screen.MoveTo(s.screen.Row(), std::max(column, 1));
  s.screen.Print("Carrier has been Dropped - Returning to " + s.start.BbsName);
  s.screen.NewLine();
  ReturnToBbs(s);
}

void ReturnToBbs(Session& s) {
  if (s.line) {
    // Whatever is still buffered goes out while the caller can take it.
    try {
      if (s.caller.Thin) s.caller.Buffer = s.caller.Thin->Finish(s.caller.Buffer);
      if (!s.caller.Buffer.empty() && s.line->Carrier()) s.line->Write(s.caller.Buffer);
    } catch (const std::exception&) {
    }
    s.caller.Buffer.clear();
    s.line->Close();
    if (s.PortOpen) s.line->RaiseDtr();
    s.PortOpen = false;
  }
  s.console.Present(s.screen);
  throw SessionOver{0};
}

}  // namespace door
