// How a character's game ends: a win in the goal room, a death, or a kill-off
// of another player's stored character; the "Game Control" announcements
// that tell everybody; and the display files shown on the way out.
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "door/error_scope.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "machine/errors.h"
#include "players/data_hold.h"
#include "players/messages.h"

namespace game {
namespace {

using machine::TrimRight;

constexpr int kPublic = 0;

void Announce(Game& g, int to_record, const std::string& text) {
  players::StoreMessage(g.s, g.p, to_record, players::kGameControl, text, "", "");
}

std::string DataPath(const Game& g, const std::string& name) {
  if (g.p.Directory.empty() || g.p.Directory == ".") return name;
  return g.p.Directory + "/" + name;
}

}  // namespace

void WinGame(Game& g) {
  door::SetColour(g.s, door::Colour::BlinkingWhite);
  door::SendAt(g.s, 16, 3, "Congradulations - You WON!");
  door::SendAt(g.s, 20, 3, "");
  door::PauseForKey(g.s);
  g.p.Me.MazeInPlay = 0;
  Announce(g, kPublic,
           TrimRight(g.p.Me.PlayerName) + " Solved Maze #" + machine::Digits(g.MazeNumber) +
               " on " + g.s.clock.DateText() + "/" + g.s.clock.TimeText());
  ShowDisplayFile(g, "WINNER.VRL");
  door::SessionEnd(g.s);
}

void LoseGame(Game& g) {
  g.p.Me.MazeInPlay = 0;
  door::SendAt(g.s, 20, 3, "");
  door::PauseForKey(g.s);
  ShowDisplayFile(g, "LOSER.VRL");
  door::SessionEnd(g.s);
}

std::optional<players::PlayerRecord> KillOffRecord(Game& g, int victim_record) {
  door::ErrorStep(g.s, door::where::kPlayerFile);
  players::PlayerRecord victim = players::ReadOtherPlayer(g.s, g.p, victim_record);
  // On another node the character may have left this room since the fight
  // began (won, died, moved on, or killed off by a third player): there is
  // nobody left to kill, and its gold is not to be taken twice.
  if (!StandsWithPlayer(g, victim.CurrentRoom, victim.MazeInPlay)) return std::nullopt;
  players::PlayerRecord changed = victim;
  changed.MazeInPlay = 0;
  changed.Gold = 0;
  players::WriteOtherPlayer(g.s, g.p, victim_record, changed);
  return victim;
}

void KillOffSettle(Game& g, int victim_record, const players::PlayerRecord& victim) {
  g.p.Me.Gold += victim.Gold;
  g.p.Roster = players::LoadPlayerList(g.p.Directory);

  std::string killer = TrimRight(g.p.Me.PlayerName);
  std::string date = g.s.clock.DateText();
  Announce(g, victim_record, killer + " killed you off " + date);
  Announce(g, kPublic, killer + " killed off " + TrimRight(victim.PlayerName) + " on " + date);
}

bool KillOff(Game& g, int victim_record) {
  std::optional<players::PlayerRecord> victim;
  {
    // Read and written in one hold: the victim's own node may be storing
    // the record at this moment.
    door::ErrorStep(g.s, door::where::kPlayerFile);
    players::DataHold lock(g.s, g.p.Directory);
    victim = KillOffRecord(g, victim_record);
  }
  if (!victim) return false;
  KillOffSettle(g, victim_record, *victim);
  return true;
}

void ShowDisplayFile(Game& g, const std::string& name) {
  std::ifstream file(DataPath(g, name), std::ios::binary);
  if (!file) {
    int e = errno;
    int number = e != 0 ? machine::ErrorNumberFromErrno(e) : machine::err::kFileNotFound;
    throw machine::FileError(number, name, door::where::kDisplayFiles);
  }
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    door::SendPicture(g.s, line, true);
  }
}

}  // namespace game
