// How stored text is shown on the players' screens (mail, scoreboard).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace players
