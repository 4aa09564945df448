// Session start-up: from the command line to the instructions, as the BBS
// hands a caller over (or the sysop starts a local game).
#pragma once

#include <string>

#include "door/session.h"

namespace door {

// Decodes the two banner lines the program carries scrambled.
void PrepareBanner(Session& s);

// Start-up steps 1 to 9.7: banner, command line, door configuration and drop
// file, serial port, colour mode, name rule, clock and status line, the
// graphics and instructions questions. The roster load (9.8) follows in the
// caller. The options become part of start-up's findings, Session::start.
void StartSession(Session& s, const DoorOptions& options);

// The colour set-up and the plain set-up of the escape table.
void SetColourMode(Session& s);
// The escape sequence colour mode sends for `c`.
std::string ColourSequence(Colour c);
void SetPlainMode(Session& s);

}  // namespace door
