// The one orderly end of a session and the error trap.
#pragma once

#include <functional>
#include <string>

#include "door/session.h"
#include "machine/error_log.h"
#include "machine/errors.h"

namespace door {

// The error log in the current directory: one appended line per error.
inline constexpr const char* kErrorLogName = machine::kErrorLogName;

// Whether standard error is a terminal whose screen is the caller's (the
// caller on standard I/O): a line for the sysop there would be the caller's
// to read, so none is written.
bool StandardErrorIsCallers(CallerLink link);
bool StandardErrorIsCallers(const Session& s);

// A line for the sysop on standard error ("vorrel: " + text), unless
// StandardErrorIsCallers; nothing for an empty text. The form with the
// link alone serves before a session is made.
void TellSysop(CallerLink link, const std::string& text);
void TellSysop(const Session& s, const std::string& text);

// A finding that is not a failure (damage read around, a file left out):
// its line in "VORREL.ERR" and on standard error.
void LogFinding(Session& s, const std::string& text);

// The closing banner's first row. Its two rows and its pause on the row
// below all lie within the sysop's 23-row window, so the pause scrolls
// neither screen and rows 1-23 stay alike on both; a 24th row would be
// there on the caller's terminal only. F10's notice goes on the row above.
inline constexpr int kBannerRow = 21;

// Stores the player, offers the maze save in local sessions, shows the
// closing banner and returns to the BBS.
[[noreturn]] void SessionEnd(Session& s);

// Reports a failure on both screens, appends its line to "VORREL.ERR" and
// ends the session through SessionEnd.
[[noreturn]] void TrapError(Session& s, const machine::FileError& e);

// Runs `body` under the error trap until the session is over; returns the
// exit status. Every failure of a file or device inside goes to TrapError.
int RunSession(Session& s, const std::function<void()>& body);

// For main's last resort, when a failure the trap does not know (anything
// but a file or device error: a fault of the program itself) has unwound
// the session: its line in "VORREL.ERR", as error 51 at the place where it
// arose. Nothing more runs in the session; the player is not stored, since
// what failed may have left the game in memory half-changed.
void LogInternalError(Session& s);

}  // namespace door
