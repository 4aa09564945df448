// The scoreboard: every player with the points of their current character,
// in file order, and the leader. Also the list of names the mail dialogue
// offers.
#include <string>
#include <string_view>
#include <vector>

#include "door/terminal.h"
#include "machine/basic_text.h"
#include "players/messages.h"
#include "players/screen_text.h"
#include "players/standings.h"

namespace players {

// Draws the scoreboard from a freshly loaded roster and picks its leader from the same data, so
// the list and the last line agree. Damaged records are left out of both. The leader is a pointer
// into the roster passed in, valid only while that vector is unchanged.
const RosterEntry* ManToBeat(const std::vector<RosterEntry>& roster) {
  const RosterEntry* leader = nullptr;
  float best = 0;
  for (const RosterEntry& e : roster) {
    if (!e.Damaged && CountedPoints(e) > best) {
      best = CountedPoints(e);
      leader = &e;
    }
  }
  return leader;
}

std::string ManToBeatLine(const std::vector<RosterEntry>& roster,
                          std::string (*shown)(std::string_view)) {
  const RosterEntry* leader = ManToBeat(roster);
  if (!leader) return "Nobody wants to play... <POUT!>";
  // The name is made showable before it is trimmed, so control bytes at its end, turned into
  // blanks, are cut off too.
  return "Man to Beat is " + machine::TrimRight(shown(leader->Name)) + " who has " +
         machine::Digits(CountedPoints(*leader)) + " pts.";
}

void ShowScoreboard(door::Session& s, PlayerContext& p) {
  door::ClearScreen(s, "");
  door::SendColouredLine(s, door::Colour::Blue, "User List");
  door::SendColouredLine(s, door::Colour::Green, std::string(75, '='));
  door::SendLine(s, "");

  // This replaces the session's Roster; damaged entries stay in it, still counted by
  // PlayerCount(), and are only skipped when drawn.
  p.Roster = LoadPlayerList(p.Directory);
  door::SetColour(s, door::Colour::BrightWhite);
  for (const RosterEntry& e : p.Roster) {
    if (e.Damaged) continue;
    door::SendLine(
        s, machine::PadRight(Shown(e.Name), 20) + "    " + machine::Digits(CountedPoints(e)));
  }

  door::SendLine(s, "");
  door::SendLine(s, ManToBeatLine(p.Roster, Shown));
  door::SendLine(s, "");
  door::PauseForKey(s);
}

}  // namespace players
