// The one orderly end of a session, and the error trap that turns every
// failure of a file or device into a report on both screens, a line in
// "VORREL.ERR" and that orderly end.
//
// SessionEnd keeps nothing half-done between its steps: F10 during the
// closing banner simply starts it again, and the throw from ReturnToBbs
// unwinds every entry at once.
#include "door/session_end.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "door/busy_node.h"
#include "door/terminal.h"
#include "machine/basic_text.h"
#include "machine/data_lock.h"
#include "machine/record_file.h"
#include "term/screen.h"

namespace door {
namespace {

const char* ExtraMessage(int number) {
  switch (number) {
    case machine::err::kFileNotFound:
      return "File not found";
    case machine::err::kBadFileName:
      return "Bad file name specified";
    case machine::err::kPermissionDenied:
      return "Permission denied";
    default:
      return nullptr;
  }
}

// `reason`, when given, says what the number alone cannot.
std::string LogLine(const Session& s, int number, int location, const std::string& reason) {
  return s.start.ProgramTitle + " ERROR " + machine::Digits(number) + " at line " +
         machine::Digits(location) + " on " + s.clock.DateText() + " at " + s.clock.TimeText() +
         (reason.empty() ? "" : ": " + reason) + "\r\n";
}

// The log is the one record a failure leaves; losing it must not stop the
// end, but the sysop hears of it where they can.
void AppendLogText(Session& s, const std::string& line) {
  try {
    machine::AppendToFile(kErrorLogName, line);
  } catch (const std::exception& e) {
    std::string text = line.substr(0, line.find_last_not_of("\r\n") + 1);
    TellSysop(s, std::string(kErrorLogName) + " cannot be written (" + e.what() + "): " + text);
  }
}

void AppendLog(Session& s, int number, int location, const std::string& reason = "") {
  AppendLogText(s, LogLine(s, number, location, reason));
}

// What the log says of a failure beyond its number: which node held the
// data lock, since "permission denied" alone sends a sysop after the
// files' modes.
std::string LogReason(const machine::FileError& e) {
  if (const auto* held = dynamic_cast<const machine::LockHeld*>(&e)) return held->Reason();
  return "";
}

// Rows 1-23 and the cursor as they were; the status rows keep what the
// clock has written since.
void RestorePlayArea(term::Screen& screen, const term::Screen& before) {
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= term::kColumns; ++column)
      screen.SetCell(row, column, before.At(row, column));
  }
  screen.SetAttribute(before.CurrentAttribute());
  screen.MoveTo(before.Row(), before.Column());
}

// Makes room for `lines` more line ends from the cursor, after which it
// must stand no lower than the banner's first row: when it would, both
// screens scroll up alike first (the caller's from its last row; row 25 is
// row 24 on a terminal of 24 rows, and either way every row moves up one
// per line end) and both cursors stand as many rows higher. Neither screen
// then scrolls on its own, which the sysop's 23-row window would do a row
// before a caller's terminal.
void MakeRoomAboveBanner(Session& s, int lines) {
  const int over = s.screen.Row() + lines - kBannerRow;
  if (over <= 0) return;
  const int row = std::max(s.screen.Row() - over, 1), column = s.screen.Column();
  QueueForCaller(s, "\x1b[25;1H");
  for (int i = 0; i < over; ++i) {
    QueueForCaller(s, s.caller.SendLineFeed ? "\r\n" : "\r");
    s.screen.ScrollWindow();
  }
  s.screen.MoveTo(row, column);
  QueueForCaller(s, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  Flush(s);
}

// "Closing the ..." and "Returning to ...": each row erased past its text,
// so nothing of what stood there before reads on beside it. Text the end
// left on the banner's rows moves up above them first.
void ShowClosingBanner(Session& s) {
  MakeRoomAboveBanner(s, s.screen.Column() > 1 ? 1 : 0);
  SendAt(s, kBannerRow, 1, "");
  SendColoured(s, Colour::LightCyan, "\r\rClosing the ");
  SendColoured(s, Colour::LightGreen, s.start.ProgramTitle);
  SendColoured(s, Colour::LightCyan, " DOOR . . .");
  SendColoured(s, Colour::BrightWhite, " Are we having fun YET?");
  EraseToRowEnd(s);
  SendLine(s, "");
  SendColoured(s, Colour::Yellow, "Returning to ");
  SendColoured(s, Colour::LightRed, s.start.BbsName);
  SendColoured(s, Colour::Yellow, ".");
  SendColoured(s, Colour::LightGreen, "  Please wait while the ");
  SendColoured(s, Colour::Yellow, "BBS ");
  SendColoured(s, Colour::Green, "reloads . . .");
  EraseToRowEnd(s);
  SendLine(s, "");
  EraseToRowEnd(s);
  PauseForKey(s);
}

}  // namespace

bool StandardErrorIsCallers(CallerLink link) {
  return link == CallerLink::Stdio && ::isatty(STDERR_FILENO);
}

bool StandardErrorIsCallers(const Session& s) {
  return StandardErrorIsCallers(s.start.Link);
}

void TellSysop(CallerLink link, const std::string& text) {
  if (text.empty() || StandardErrorIsCallers(link)) return;
  std::cerr << "vorrel: " << text << "\n";
}

void TellSysop(const Session& s, const std::string& text) {
  TellSysop(s.start.Link, text);
}

void LogFinding(Session& s, const std::string& text) {
  TellSysop(s, text);
  AppendLogText(s, s.start.ProgramTitle + " " + text + " on " + s.clock.DateText() + " at " +
                       s.clock.TimeText() + "\r\n");
}

void SessionEnd(Session& s) {
  TakeAwayBusyNote(s);
  s.Ending = true;
  if (s.StorePlayer) s.StorePlayer();

  if (s.start.LocalMode && s.SaveMazeState && !s.MazeSaveTried) {
    // The question is the sysop's alone. Once it is answered the play area
    // is put back as it was: Enter's new line would otherwise scroll the
    // picture up a row, and the question would show behind the banner's
    // shorter lines.
    const term::Screen before = s.screen;
    s.screen.MoveTo(23, 1);
    const std::string answer = ReadAnswer(
        s, "Do you wish to save the maze in the condition you left it? (y/N) ", {.max = 1});
    if (machine::UpperCase(answer) == "Y") {
      // Tried once: should it fail, the trap's end does not ask again.
      s.MazeSaveTried = true;
      s.SaveMazeState();
    }
    RestorePlayArea(s.screen, before);
  }

  ShowClosingBanner(s);
  ReturnToBbs(s);
}

void TrapError(Session& s, const machine::FileError& e) {
  const int number = e.number;
  const int location = e.location >= 0 ? e.location : s.ErrorLocation;
  if (s.Trapping) {
    // A failure inside the end the trap began: log it and leave, no loop.
    AppendLog(s, number, location, LogReason(e));
    ReturnToBbs(s);
  }
  s.Trapping = true;
  bool logged = false;
  try {
    // On a line of its own, not glued to an answer or a half-drawn prompt,
    // and clear of the banner that follows. A lock held too long says so
    // in place of "Permission denied".
    const bool fresh_line = s.screen.Column() > 1;
    const char* extra = dynamic_cast<const machine::LockHeld*>(&e) != nullptr
                            ? "Another node has held the game's files for too long"
                            : ExtraMessage(number);
    MakeRoomAboveBanner(s, (fresh_line ? 1 : 0) + (extra ? 1 : 0) + 2);
    if (fresh_line) SendLine(s, "");
    if (extra) {
      SendLine(s, extra);
    }
    const std::string number_text = machine::NumberText(number);
    const std::string location_text = machine::NumberText(location);
    if (Remote(s) && s.PortOpen) {
      SendToCaller(s, "Error " + number_text + " in line " + location_text + "\r\n");
    }
    // The sysop's own colours for this line only: the colour both screens
    // go on in (and scroll and erase in) stays the caller's.
    const term::Attribute shared = s.screen.CurrentAttribute();
    s.screen.SetColour(15, 2);
    s.screen.Print("Error " + number_text + " IN LINE " + location_text);
    s.screen.SetAttribute(shared);
    s.screen.NewLine();
    // One line on each screen, as the caller's report has it: a second
    // local copy would scroll the sysop's window a row the caller's is not.
    SendLine(s, "");
    logged = true;
    AppendLog(s, number, location, LogReason(e));
    SessionEnd(s);
  } catch (const machine::FileError& again) {
    if (!logged) AppendLog(s, number, location, LogReason(e));
    AppendLog(s, again.number, again.location >= 0 ? again.location : s.ErrorLocation,
              LogReason(again));
    ReturnToBbs(s);
  }
}

int RunSession(Session& s, const std::function<void()>& body) {
  try {
    try {
      body();
      ReturnToBbs(s);
    } catch (const machine::FileError& e) {
      TrapError(s, e);
    }
  } catch (const SessionOver& over) {
    return over.status;
  }
}

void LogInternalError(Session& s) {
  AppendLog(s, machine::err::kInternalError, s.ErrorLocation);
}

}  // namespace door
