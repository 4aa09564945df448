// The league between BBSes: this BBS's scoreboard and announcements go out as
// signed packets, and other BBSes' packets come in, through folders that the
// sysop's mailer sends from and delivers to. Nothing here moves a file
// between systems.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "door/session.h"
#include "league/league_file.h"
#include "platform/clock.h"
#include "players/players.h"
#include "players/standings.h"

namespace league {

// "League Control" signs the other BBSes' announcements in the mail.
inline constexpr const char* kLeagueControl = "League Control";
inline constexpr const char* kPacketSuffix = ".vlp";
inline constexpr const char* kRejectedFolder = "rejected";

// The league settings of vorrel.cfg. The secret is kept only here and is
// never printed, logged or written anywhere else.
struct LeagueSettings {
  std::string League;   // LEAGUE=
  std::string BbsId;    // LEAGUE_BBS=
  std::string BbsName;  // LEAGUE_BBS_NAME= (the id when unset)
  std::string Secret;   // LEAGUE_SECRET=
};

// The settings of DIR, or nothing when no league is set up (LEAGUE unset).
// `problem` is filled when the league is set up wrongly (a missing or bad
// value, named without showing the secret).
std::optional<LeagueSettings> ReadLeagueSettings(const std::string& dir, std::string& problem);

// Writes one packet into `out_dir` (a temporary name, then a rename) and
// remembers what it sent; returns the packet's path. Throws FileError.
std::string ExportLeague(const std::string& dir, const std::string& out_dir,
                         const LeagueSettings& settings, const platform::Clock& clock);

struct ImportReport {
  std::vector<std::string> accepted;  // file names
  std::vector<std::string> rejected;  // "file: reason"
  std::vector<std::string> own;       // this BBS's own packets, left alone
  std::vector<std::string> failed;    // "path: what went wrong", left where they are
};

// Reads every packet in `in_dir`: a good one updates the league file and
// its announcements go into the mail, then it is removed; a bad one moves
// into in_dir/rejected/ with a line in VORREL.ERR. Then the bulletins are
// written again when BULLETINS= is set (RefreshBulletins).
ImportReport ImportLeague(const std::string& dir, const std::string& in_dir,
                          const LeagueSettings& settings, const platform::Clock& clock);

// The league table of DIR, when a league is set up there: this BBS and every
// BBS the league file knows, best first, each with its five best players.
std::optional<players::LeagueTable> LeagueTableOf(const std::string& dir);

// After this BBS's scoreboard: the league table, when a league is set up.
void ShowLeagueTable(door::Session& s, players::PlayerContext& p);

// `vorrel --league-export DIR` and `vorrel --league-import DIR`: the exit
// status, or nothing when `args` is not one of them.
std::optional<int> RunLeagueCommand(const std::vector<std::string>& args);

}  // namespace league
