// The scoreboard: every player with the points of their current character,
// in file order, and the leader. Also the list of names the mail dialogue
// offers.
#include <string>
#include <string_view>

#include "door/terminal.h"
#include "platform/basic_text.h"
#include "players/messages.h"
#include "players/screen_text.h"

namespace players {

void ShowScoreboard(door::Session& s, PlayerContext& p) {
  door::ClearScreen(s, "");
  door::SendColoured(s, door::Colour::Blue, "User List");
  door::SendLine(s, "");
  door::SendColoured(s, door::Colour::Green, std::string(75, '='));
  door::SendLine(s, "");
  door::SendLine(s, "");

  p.Roster = LoadPlayerList(p.Directory);
  door::SetColour(s, door::Colour::BrightWhite);
  const RosterEntry* leader = nullptr;
  float best = 0;
  for (const RosterEntry& e : p.Roster) {
    if (e.Damaged) continue;
    // Only a character in a maze counts; the record keeps its points.
    float points = e.MazeInPlay == 0 ? 0.0f : e.Points;
    door::SendLine(s, platform::PadRight(Shown(e.Name), 20) + "    " + platform::Digits(points));
    if (points > best) {
      best = points;
      leader = &e;
    }
  }

  door::SendLine(s, "");
  if (leader)
    door::SendLine(s, "Man to Beat is " + platform::TrimRight(Shown(leader->Name)) + " who has " +
                          platform::Digits(best) + " pts.");
  else
    door::SendLine(s, "Nobody wants to play... <POUT!>");
  door::SendLine(s, "");
  door::PauseForKey(s);
}

}  // namespace players
