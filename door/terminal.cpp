// Terminal output: every fragment, line and picture the door shows goes out
// here to both screens. Bytes for the caller collect in Session::CallerBuffer
// and leave in one write at the end of each operation, after which the
// carrier is checked and the sysop's keyboards are read.
#include "door/terminal.h"

#include <cmath>
#include <string>

#include "machine/basic_text.h"
#include "machine/errors.h"

namespace door {
namespace {

struct LocalColour {
  int foreground, background;
};

// Indexed by Colour. Warning is plain yellow locally; the caller's terminal
// blinks it on red.
constexpr LocalColour kLocalColours[12] = {
    {1, 0},  {2, 0},  {4, 0},  {12, 0}, {7, 0}, {10, 0},
    {11, 0}, {14, 0}, {14, 0}, {15, 0}, {0, 7}, {31, 0},
};

// The line to the caller ends in CR, and LF when the session wants it.
std::string LineEnd(const Session& s) {
  return s.caller.SendLineFeed ? "\r\n" : "\r";
}

// The end of every output operation: write, watch the carrier, let the sysop in.
void EndOperation(Session& s) {
  Flush(s);
  CheckCarrier(s);
  PollSysopKeys(s);
}

// Prints a text on the local screen. A text that carries its own colour or
// cursor sequences (a sysop's coloured instructions, say) is interpreted as
// the caller's terminal interprets it, so the two screens stay alike.
void PrintLocal(Session& s, std::string_view text) {
  if (text.find('\x1b') == std::string_view::npos) {
    s.screen.Print(text);
  } else {
    s.ansi.Feed(text);
  }
}

// Rewrites the figure at row 24, column 76 when it changed, leaving the
// play area's cursor where it was.
void UpdateMinutesShown(Session& s) {
  if (!s.sysop.ClockRunning) return;
  const std::chrono::minutes minutes = MinutesLeft(s);
  if (minutes == s.sysop.MinutesShown) return;
  const std::string figure = MinutesText(minutes);
  int row = s.screen.Row(), column = s.screen.Column();
  term::Attribute attr = s.screen.CurrentAttribute();
  s.screen.ShowCursor(false);
  s.screen.SetColour(15, 2);  // the status line's own colours
  s.screen.MoveTo(24, 76);
  s.screen.Print("    ");
  s.screen.MoveTo(24, 76);
  s.screen.Print(figure.substr(0, 4));
  s.screen.SetAttribute(attr);
  s.screen.MoveTo(row, column);
  s.screen.ShowCursor(true);
  s.sysop.MinutesShown = minutes;
}

// Shared tail of SendColoured, SendAt and ClearScreen: the sequence that
// sets the colour or the place for the caller, then the text on both screens.
void SendFragment(Session& s, std::string_view sequence, std::string_view text) {
  QueueForCaller(s, sequence);
  QueueForCaller(s, text);
  PrintLocal(s, text);
  EndOperation(s);
}

// Shared body of SendLine and SendPrompt; `caller_only` goes to the caller
// ahead of the text.
void SendText(Session& s, std::string_view caller_only, std::string_view text, bool line_break) {
  UpdateMinutesShown(s);
  PrintLocal(s, text);
  QueueForCaller(s, caller_only);
  QueueForCaller(s, text);
  if (line_break) {
    s.screen.NewLine();
    QueueForCaller(s, LineEnd(s));
  }
  Flush(s);
  CheckCarrier(s);
  if (++s.caller.LineCount == 24 && !s.caller.PagePauseHeld) PauseForKey(s);
  CheckTimeLimit(s);
  CheckTimeWarning(s);
  PollSysopKeys(s);
}

void WriteToCaller(Session& s, const std::string& bytes) {
  if (bytes.empty() || !Remote(s)) return;
  try {
    s.line->Write(bytes);
  } catch (const machine::FileError&) {
    // A write into a hung-up line is the caller leaving, not a fault.
    CheckCarrier(s);
    throw;
  }
}

}  // namespace

bool Remote(const Session& s) {
  return !s.start.LocalMode && s.line != nullptr;
}

void QueueForCaller(Session& s, std::string_view bytes) {
  if (Remote(s)) s.caller.Buffer.append(bytes);
}

void SetLocalColour(Session& s, Colour c) {
  const LocalColour& lc = kLocalColours[static_cast<int>(c)];
  s.screen.SetColour(lc.foreground, lc.background);
}

void Flush(Session& s) {
  if (!s.caller.Buffer.empty()) {
    std::string bytes;
    bytes.swap(s.caller.Buffer);
    if (s.caller.Thin) {
      bytes = s.caller.Thin->Feed(bytes);
    } else if (s.caller.CallerCopy) {
      s.caller.CallerCopy->Feed(bytes);
    }
    WriteToCaller(s, bytes);
  }
  s.console.Present(s.screen);
}

void UpdateCaller(Session& s) {
  Flush(s);
  if (s.caller.Thin) WriteToCaller(s, s.caller.Thin->Update());
}

void RepaintCaller(Session& s) {
  Flush(s);
  if (s.caller.Thin) {
    WriteToCaller(s, s.caller.Thin->Repaint());
  } else if (s.caller.CallerCopy) {
    WriteToCaller(s, s.caller.CallerCopy->Repaint());
  }
}

void SendLine(Session& s, std::string_view text) {
  SendText(s, "", text, true);
}

void SendProgress(Session& s, std::string_view text) {
  s.caller.LineCount = 0;
  SendText(s, "", text, false);
}

void SendBellLine(Session& s) {
  SendText(s, "\a", "", true);
}

void SendPrompt(Session& s, std::string_view text) {
  SendText(s, "", text, false);
}

void SendColoured(Session& s, Colour c, std::string_view text) {
  if (s.caller.LocalColours) SetLocalColour(s, c);
  SendFragment(s, s.caller.AnsiMode ? s.caller.ColourSequences[static_cast<int>(c)] : "", text);
}

void SendColouredLine(Session& s, Colour c, std::string_view text) {
  SendColoured(s, c, text);
  SendLine(s, "");
}

void SendAt(Session& s, int row, int column, std::string_view text) {
  s.screen.MoveTo(row, column);
  s.caller.LineCount = row;
  // Plain and unset modes have no escape character of their own; the
  // cursor position is sent as a whole sequence there too, so the game's
  // positioned screens do not turn into stray "[row;colH" text.
  SendFragment(s, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H", text);
}

void SetColour(Session& s, Colour c) {
  SendColoured(s, c, "");
}

void EraseToRowEnd(Session& s) {
  s.screen.ClearToEndOfRow();
  QueueForCaller(s, "\x1b[K");
  EndOperation(s);
}

void ClearScreen(Session& s, std::string_view text) {
  if (s.caller.LocalColours) s.screen.ClearWindow();
  s.caller.LineCount = 0;
  SendFragment(s, s.caller.ClearSequence, text);
}

void PauseForKey(Session& s) {
  SendColoured(s, Colour::Yellow, "Press ");
  SendColoured(s, Colour::Reverse, "ANY KEY");
  SendColoured(s, Colour::Yellow, " to continue: ");
  // The wait's own empty prompt is a counted line; starting from 0 keeps
  // it from pausing a second time inside this pause.
  s.caller.LineCount = 0;
  ReadAnswer(s, "", {.max = 1, .echo = false});
  for (int i = 0; i < 27; ++i) {
    s.screen.Print(s.caller.LocalErase);
    QueueForCaller(s, s.caller.RemoteErase);
  }
  Flush(s);
  CheckCarrier(s);
  s.caller.LineCount = 0;
}

void SendPicture(Session& s, std::string_view line, bool line_break) {
  s.ansi.Feed(line);
  QueueForCaller(s, line);
  if (line_break) {
    s.screen.NewLine();
    QueueForCaller(s, LineEnd(s));
  }
  EndOperation(s);
}

void SendToCaller(Session& s, std::string_view bytes) {
  QueueForCaller(s, bytes);
  EndOperation(s);
}

void Delay(Session& s, int milliseconds) {
  UpdateCaller(s);
  s.clock.Sleep(milliseconds);
  PollSysopKeys(s);
}

std::chrono::minutes MinutesLeft(const Session& s) {
  return std::chrono::floor<std::chrono::minutes>(s.sysop.TimeLimitEnd - Now(s.clock));
}

std::string MinutesText(std::chrono::minutes minutes) {
  return machine::NumberText(static_cast<double>(minutes.count()));
}

}  // namespace door
