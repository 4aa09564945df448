// The sysop's side of a session: the clock behind the caller's time limit,
// the status line on rows 24 and 25 of the local screen, the notice line,
// and the three hot keys (F7 chat, F10 send the caller back, Alt+D drop to
// the shell), read from the sysop's keyboards by the key source and handled
// on the one thread wherever the door happens to be.
#include <algorithm>
#include <cmath>
#include <string>

#include "door/key_source.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/basic_text.h"
#include "machine/errors.h"

namespace door {
namespace {

constexpr int kStatusWidth = 79;
// How long before the time limit the caller is warned of it.
constexpr std::chrono::minutes kWarningAhead{3};
using term::plain::kBackspace, term::plain::kEnter, term::plain::kEscape, term::plain::kRubOut;
constexpr const char* kHotKeyRow =
    "<ALT-D>=Drop to DOS            <F10>=Return to BBS               <F7>=Chat On";

// Writes text on the status rows, cut so nothing wraps or scrolls.
void PutStatus(Session& s, int row, int column, const std::string& text) {
  if (column > kStatusWidth) return;
  s.screen.MoveTo(row, column);
  const int room = kStatusWidth - column + 1;
  s.screen.Print(text.substr(0, static_cast<size_t>(room)));
}

// Runs a hot key's handler; a press of the same key meanwhile is held and
// runs once the handler is done.
template <class Handler>
void RunHandler(Session& s, bool& busy, bool& held, Handler handler) {
  do {
    held = false;
    const Moment idle_deadline = s.answers.IdleDeadline;
    busy = true;
    struct Release {
      bool& flag;
      ~Release() { flag = false; }
    } release{busy};
    handler();
    // The chat moves the waiting prompt's deadline itself. Another handler
    // may give the waiting caller more time (the shell does), never less.
    if (&busy != &s.sysop.Handlers.InChat)
      s.answers.IdleDeadline = std::max(idle_deadline, s.answers.IdleDeadline);
  } while (held);
}

void EraseBoth(Session& s) {
  s.screen.Print(s.caller.LocalErase);
  QueueForCaller(s, s.caller.RemoteErase);
}

// One chat character shown on both screens; Enter starts a new line on
// both (the caller's CR gets its LF).
void ChatEcho(Session& s, const std::string& text, bool enter) {
  if (enter) {
    s.screen.NewLine();
  } else {
    s.screen.Print(text);
  }
  QueueForCaller(s, text);
  if (enter) QueueForCaller(s, "\n");
}

}  // namespace

void StartClock(Session& s) {
  s.screen.Clear();
  // The last minute of the allowance is the door's own, for the way back.
  s.sysop.TimeLimitEnd = Now(s.clock) + s.start.TimeAllowance - std::chrono::minutes{1};
  s.sysop.WarningArmed = true;
  s.sysop.ClockRunning = true;
  DrawStatusLine(s);
}

void DrawStatusLine(Session& s) {
  term::Screen& sc = s.screen;
  sc.SetWindow(1, 25);
  sc.Clear();
  sc.SetColour(15, 2);
  sc.ShowCursor(false);
  const std::string blanks(kStatusWidth, ' ');
  PutStatus(s, 24, 1, blanks);
  s.sysop.MinutesShown = MinutesLeft(s);
  PutStatus(s, 24, 2, s.PlayerName);
  const std::string title = s.start.ProgramTitle + "   " + s.start.VersionText;
  int title_column = static_cast<int>(std::floor((79.0 - static_cast<double>(title.size())) / 2));
  int after_name = 2 + static_cast<int>(s.PlayerName.size());
  if (title_column < after_name) title_column = after_name + 1;
  PutStatus(s, 24, title_column, title);
  PutStatus(s, 24, 65, "(" + s.start.ConnectSpeed + ")");
  PutStatus(s, 24, 76, MinutesText(s.sysop.MinutesShown) + " ");
  PutStatus(s, 25, 1, blanks);
  PutStatus(s, 25, 2, kHotKeyRow);
  sc.SetWindow(1, 23);
  sc.MoveTo(1, 1);
  SendColouredLine(s, Colour::Yellow, blanks);
  sc.MoveTo(1, 1);
  sc.ShowCursor(true);
  Flush(s);
}

void DrawStatusNote(Session& s, std::string_view note) {
  term::Screen& sc = s.screen;
  const int row = sc.Row(), column = sc.Column();
  const term::Attribute attr = sc.CurrentAttribute();
  const bool visible = sc.CursorVisible();
  sc.ShowCursor(false);
  sc.SetColour(note.empty() ? 15 : 14, 2);
  PutStatus(s, 25, 1, std::string(kStatusWidth, ' '));
  PutStatus(s, 25, 2, note.empty() ? std::string(kHotKeyRow) : std::string(note));
  sc.SetAttribute(attr);
  sc.MoveTo(row, column);
  sc.ShowCursor(visible);
}

void CheckTimeLimit(Session& s) {
  if (!s.sysop.ClockRunning || Now(s.clock) <= s.sysop.TimeLimitEnd) return;
  ShowNotice(s, "TIME LIMIT EXCEEDED!");
  ReturnToBbs(s);
}

void CheckTimeWarning(Session& s) {
  if (!s.sysop.ClockRunning) return;
  if (Now(s.clock) <= s.sysop.TimeLimitEnd - kWarningAhead || !s.sysop.WarningArmed) return;
  QueueForCaller(s, "\a\r");
  ShowNotice(s, "** YOU HAVE" + MinutesText(MinutesLeft(s)) + " MINUTES REMAINING!! **");
  s.sysop.WarningArmed = false;
}

void ShowNotice(Session& s, std::string_view notice) {
  s.screen.Print(notice);
  s.screen.NewLine();
  QueueForCaller(s, std::string(notice) + "\r\n");
  Flush(s);
}

bool ActOnHotKey(Session& s, term::Key key) {
  if (!key.extended) return false;
  if (key.code == term::scan::kF10) {
    // Its handler never returns, so a second press while it runs is moot.
    if (!s.sysop.Handlers.InSysopReturn) SysopReturn(s);
    return true;
  }
  if (key.code == term::scan::kF7 && Remote(s)) {
    if (s.sysop.Handlers.InChat) {
      s.sysop.Handlers.HeldChat = true;
    } else {
      RunHandler(s, s.sysop.Handlers.InChat, s.sysop.Handlers.HeldChat, [&] { ChatWithCaller(s); });
    }
    return true;
  }
  if (key.code == term::scan::kAltD) {
    if (s.sysop.Handlers.InShell) {
      s.sysop.Handlers.HeldShell = true;
    } else {
      RunHandler(s, s.sysop.Handlers.InShell, s.sysop.Handlers.HeldShell, [&] { DropToShell(s); });
    }
    return true;
  }
  return false;
}

void ChatWithCaller(Session& s) {
  if (!Remote(s)) return;
  const std::chrono::seconds time_left = s.sysop.TimeLimitEnd - Now(s.clock);
  SendLine(s, "");
  SendLine(s, "");
  SendColouredLine(s, Colour::Green, "<Chat Mode Activated>");
  s.screen.SetColour(15, 0);
  s.screen.Print("Sysop, press ");
  s.screen.SetColour(14, 0);
  s.screen.Print("ESC ");
  s.screen.SetColour(15, 0);
  s.screen.Print("to exit.");
  s.screen.NewLine();
  SendLine(s, "");
  s.screen.SetColour(11, 0);
  s.screen.MoveTo(s.screen.Row(), 1);
  CheckCarrier(s);

  // An attached terminal that opened the chat and then leaves ends it, as
  // its Esc would: nobody is left to chat with the caller.
  const int opener = s.keys.Shared != nullptr ? s.keys.Shared->LastKeyboard() : 0;
  auto opener_present = [&s, opener] {
    return s.keys.Shared == nullptr || s.keys.Shared->KeyboardPresent(opener);
  };
  bool woke = false;
  for (;;) {
    PollSysopKeys(s);
    // A chat has no time-out: one whose sysop has gone would hold the
    // caller until ESC, so it ends as ESC would end it.
    if (!SysopPresent(s) || !opener_present()) break;
    if (std::optional<uint8_t> b = TakeCallerByte(s)) {
      woke = false;
      if (*b == kEscape) break;
      if (*b == kBackspace || *b == kRubOut) {
        EraseBoth(s);
      } else {
        ChatEcho(s, std::string(1, static_cast<char>(*b)), *b == kEnter);
      }
      Flush(s);
      CheckCarrier(s);
      continue;
    }
    CheckCarrier(s);
    if (std::optional<term::Key> local = TakeSysopKey(s)) {
      const term::Key key = *local;
      woke = false;
      if (!key.extended && key.code == kEscape) break;
      if (!key.extended && key.code == kBackspace) {
        EraseBoth(s);
      } else {
        ChatEcho(s, key.Text(), !key.extended && key.code == kEnter);
      }
      Flush(s);
      continue;
    }
    WaitForKeys(s, woke);
  }

  // The chat's own minutes are not charged to the caller.
  s.sysop.TimeLimitEnd = Now(s.clock) + time_left;
  s.answers.IdleDeadline = Now(s.clock) + kIdleAfterSysop;
  SendLine(s, "");
  // The half-typed answer of the prompt the chat cut into is gone with it.
  if (s.answers.Typing != nullptr) s.answers.Typing->clear();
  SendColouredLine(s, Colour::Green, "<Chat Mode Deactivated>");
  SendLine(s, "");
  SendLine(s, "");
  if (s.RedrawAfterChat) s.RedrawAfterChat();
}

void SysopReturn(Session& s) {
  s.sysop.Handlers.InSysopReturn = true;
  // On the row above the closing banner's, its rest erased: where the
  // prompt was, the notice would land on the banner's own row and be
  // written over, or scroll the sysop's window a row the caller's is not.
  SendAt(s, kBannerRow - 1, 1, "");
  int indent =
      static_cast<int>(std::floor((37.0 - static_cast<double>(s.start.BbsName.size())) / 2));
  SendColoured(s, Colour::Yellow,
               std::string(static_cast<size_t>(std::max(indent, 0)), ' ') + "Sysop ");
  SendColoured(s, Colour::Red, "has requested that you ");
  SendColoured(s, Colour::White, "return ");
  SendColoured(s, Colour::LightRed, "to ");
  SendColoured(s, Colour::Yellow, s.start.BbsName);
  SendColoured(s, Colour::Yellow, " . . .");
  EraseToRowEnd(s);
  SendLine(s, "");
  SessionEnd(s);
}

void DropToShell(Session& s) {
  // "Sysop has dropped to DOS" and "Sysop has returned" are one message: a
  // page pause that falls among their lines (as when the drop cut into a
  // prompt being drawn low on the screen) would ask the caller for a key
  // before saying the sysop is back. It is held to the end of the message.
  struct HoldPagePause {
    Session& s;
    bool was = s.caller.PagePauseHeld;
    ~HoldPagePause() { s.caller.PagePauseHeld = was; }
  } hold{s};
  s.caller.PagePauseHeld = true;
  SendLine(s, "");
  SendLine(s, "");
  SendColouredLine(s, Colour::Yellow, "Sysop has dropped to DOS.  Please wait...");

  term::Screen& sc = s.screen;
  sc.Clear();
  int column =
      static_cast<int>(std::floor((54.0 - static_cast<double>(s.start.ProgramTitle.size())) / 2));
  sc.MoveTo(1, std::max(column, 1));
  sc.SetColour(14, 1);
  sc.Print(" Type");
  sc.SetColour(15, 1);
  sc.Print(" EXIT ");
  sc.SetColour(14, 1);
  sc.Print("to return to " + s.start.ProgramTitle + " ");
  sc.NewLine();
  UpdateCaller(s);

  // The shell gets the terminal in its normal mode, under the banner that
  // says how to come back, drawn as the local screen has it.
  s.console.Suspend(s.screen);
  bool started = s.shell.Run();
  s.console.Resume();

  sc.SetColour(14, 0);
  sc.Clear();
  DrawStatusLine(s);
  if (!started) {
    throw machine::FileError(machine::err::kPathAccess,
                             "the command interpreter could not be started", where::kShell);
  }
  CheckCarrier(s);
  // The caller waited for the sysop, not the other way round: as after a
  // chat, the prompt that was waiting gets its time from now.
  s.answers.IdleDeadline = Now(s.clock) + kIdleAfterSysop;
  SendLine(s, "");
  SendColouredLine(s, Colour::Yellow, "Sysop has returned from DOS, You may now resume...");
  SendLine(s, "");
  s.caller.PagePauseHeld = hold.was;
  if (s.caller.LineCount >= 24 && !s.caller.PagePauseHeld) PauseForKey(s);
  if (s.RedrawAfterChat) s.RedrawAfterChat();
}

}  // namespace door
