// The one orderly end of a session and the error trap.
#pragma once

#include <functional>

#include "door/session.h"
#include "platform/errors.h"

namespace door {

// The error log in the current directory: one appended line per error.
inline constexpr const char* kErrorLogName = "VORREL.ERR";

// Stores the player, offers the maze save in local sessions, shows the
// closing banner and returns to the BBS.
[[noreturn]] void SessionEnd(Session& s);

// Reports a failure on both screens, appends its line to "VORREL.ERR" and
// ends the session through SessionEnd.
[[noreturn]] void TrapError(Session& s, const platform::FileError& e);

// Runs `body` under the error trap until the session is over; returns the
// exit status. Every failure of a file or device inside goes to TrapError.
int RunSession(Session& s, const std::function<void()>& body);

}  // namespace door
