// The escape table of colour mode and of plain mode.
#include "door/start_up.h"

namespace door {
namespace {

const char* const kColourSequences[12] = {
    "[0;34;40m",   "[0;32;40m",   "[0;31;40m",     "[0;1;31;40m", "[0;37;40m", "[0;1;32;40m",
    "[0;1;36;40m", "[0;1;33;40m", "[0;1;5;33;41m", "[0;1;37;40m", "[0;30;47m", "[0;1;5;37;40m",
};

}  // namespace

std::string ColourSequence(Colour c) {
  return std::string("\x1b") + kColourSequences[static_cast<int>(c)];
}

void SetColourMode(Session& s) {
  s.caller.AnsiMode = true;
  s.caller.LocalColours = true;
  s.caller.EscapeChar = "\x1b";
  for (int i = 0; i < 12; ++i)
    s.caller.ColourSequences[i] = s.caller.EscapeChar + kColourSequences[i];
  // ED 2 homes the cursor on the BBS terminals callers have always used, but
  // not on xterm-like ones (ECMA-48 leaves the cursor where it is); the home
  // that follows keeps every caller's screen where the sysop's copy is.
  s.caller.ClearSequence = s.caller.EscapeChar + "[2J" + s.caller.EscapeChar + "[H";
}

void SetPlainMode(Session& s) {
  s.caller.AnsiMode = false;
  s.caller.LocalColours = false;
  s.caller.EscapeChar.clear();
  for (auto& seq : s.caller.ColourSequences) seq.clear();
  s.caller.ClearSequence = "\r\n\r\n";
}

}  // namespace door
