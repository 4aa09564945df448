// The small output steps the players' screens (mail, scoreboard) are built
// from, and how stored text is shown.
#pragma once

#include <string>
#include <string_view>

#include "door/terminal.h"

namespace players {

// Stored names and texts come from files anyone may have damaged; control
// bytes would move the caller's cursor or start escape sequences, so they
// show as blanks.
inline std::string Shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

// A fragment in a colour.
inline void Say(door::Session& s, door::Colour c, std::string_view text) {
  s.OutText = text;
  door::SendColoured(s, c);
}

// A counted line (empty: just the line break).
inline void Line(door::Session& s, std::string_view text = {}) {
  s.OutText = text;
  door::SendLine(s);
}

}  // namespace players
