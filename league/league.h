// The league between BBSes: this BBS's scoreboard and announcements go out as
// signed packets, and other BBSes' packets come in, through folders that the
// sysop's mailer sends from and delivers to; every packet newly taken from
// one link is passed on, byte for byte, to every other link, so a hub, a
// chain or a mesh of BBSes all hear of each other. Nothing here moves a file
// between systems.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "door/session.h"
#include "league/league_file.h"
#include "league/signing.h"
#include "machine/clock.h"
#include "players/players.h"
#include "players/standings.h"

namespace league {

// "League Control" signs the other BBSes' announcements in the mail.
inline constexpr const char* kLeagueControl = "League Control";
// Version 1 packets end in .vlp, version 2 in .vl2: a BBS still on version
// 1 leaves the newer packets alone instead of refusing each one.
inline constexpr const char* kPacketSuffix = ".vlp";
inline constexpr const char* kPacket2Suffix = ".vl2";
inline constexpr const char* kRejectedFolder = "rejected";
// Where a packet is written before it is committed, inside each outbox: a
// mailer that sends every file of the outbox never sees it half-written.
inline constexpr const char* kStagingFolder = ".vorrel-tmp";
inline constexpr const char* kKeyFileName = "VORREL.KEY";
// Held by one league run at a time.
inline constexpr const char* kRunLockName = "VORREL.LLK";
// A packet dated further ahead of this BBS's clock is held back.
inline constexpr int64_t kFutureLimit = 24 * 60 * 60;
inline constexpr int kDefaultExpireDays = 60;
// The table shows at most this many BBSes, then this BBS's own line.
inline constexpr size_t kTableBbses = 20;

struct LeagueLink {
  std::string Name, Outbox, Inbox;
};

// The league settings of vorrel.cfg. The secret is kept only here and is
// never printed, logged or written anywhere else.
struct LeagueSettings {
  std::string League;                   // LEAGUE=
  std::string BbsId;                    // LEAGUE_BBS=
  std::string BbsName;                  // LEAGUE_BBS_NAME= (the id when unset)
  std::string Secret;                   // LEAGUE_SECRET= (version 1 packets)
  std::string Members;                  // LEAGUE_MEMBERS= as a path (empty: no members file)
  int ExpireDays = kDefaultExpireDays;  // LEAGUE_EXPIRE_DAYS=
  std::vector<LeagueLink> Links;        // every LEAGUE_LINK= line
};

// The settings of DIR, or nothing when no league is set up (LEAGUE unset).
// `problem` is filled when the league is set up wrongly (a missing or bad
// value, named without showing the secret).
std::optional<LeagueSettings> ReadLeagueSettings(const std::string& dir, std::string& problem);

// The members file: the public key of each member BBS by its id.
struct Members {
  std::unordered_map<std::string, std::string> Keys;
  std::vector<std::string> Problems;  // "file:line: what is wrong"
};
Members LoadMembers(const LeagueSettings& settings);
// The line of the members file for this BBS and its key.
std::string MemberLine(const LeagueSettings& settings, const SigningKey& key);

// DIR's key (an empty key when it has none). Throws FileError when it
// cannot be read, std::runtime_error when it is not a key.
SigningKey LoadKey(const std::string& dir);
// DIR's key, made and saved (mode 0600) when it has none.
SigningKey MakeKey(const std::string& dir);

struct ImportReport {
  std::vector<std::string> accepted;  // file names
  std::vector<std::string> rejected;  // "file: reason"
  std::vector<std::string> own;       // this BBS's own packets come back, removed
  std::vector<std::string> already;   // taken before (or superseded), removed
  std::vector<std::string> held;      // "file: reason", left where they are
  std::vector<std::string> failed;    // "path: what went wrong", left where they are
  std::vector<std::string> sent;      // paths of this BBS's packets written
  size_t passed_on = 0;               // copies written into other links' outboxes
  bool Troubled() const { return !rejected.empty() || !held.empty() || !failed.empty(); }
};

// Writes this BBS's packet into `out_dir` and remembers, in the same commit,
// what it sent; returns the packet's path. Throws on failure, and then
// nothing counts as sent.
std::string ExportLeague(const std::string& dir, const std::string& out_dir,
                         const LeagueSettings& settings, const machine::Clock& clock);

// Reads every packet in `in_dir`: a good, new one updates the league file,
// its new announcements go into the mail, it is passed on to every link,
// then it is removed; one taken before is removed; a bad one moves into
// in_dir/rejected/ with a line in VORREL.ERR. Then the bulletins are
// written again when BULLETINS= is set (RefreshBulletins).
ImportReport ImportLeague(const std::string& dir, const std::string& in_dir,
                          const LeagueSettings& settings, const machine::Clock& clock);

// Imports from every link's inbox, then writes this BBS's packet into every
// link's outbox; then the bulletins, as after an import.
ImportReport RunLeague(const std::string& dir, const LeagueSettings& settings,
                       const machine::Clock& clock);

// The league table of DIR at `now` (seconds since the epoch), when a league
// is set up there: the 20 BBSes with the best players, then this BBS's own
// line when it is not among them, each with its five best players; BBSes
// silent for LEAGUE_EXPIRE_DAYS and members taken off the list left out.
std::optional<players::LeagueTable> LeagueTableOf(const std::string& dir, int64_t now);

// The league table of DIR at `now` (seconds since the epoch), when a league
// is set up there: the 20 BBSes with the best players, then this BBS's own
// line when it is not among them, each with its five best players; BBSes
// silent for LEAGUE_EXPIRE_DAYS and members taken off the list left out.
std::optional<players::LeagueTable> LeagueTableOf(const std::string& dir, int64_t now);

// After this BBS's scoreboard: the league table, when a league is set up.
void ShowLeagueTable(door::Session& s, players::PlayerContext& p);

enum class LeagueCommand { kKey, kRun, kExport, kImport };

// `vorrel --league-key`, `--league-run`, `--league-export DIR` and
// `--league-import DIR` (COMMAND, as the sysop typed it, for the messages;
// FOLDER for the last two; VERBOSE for -v): the exit status.
int RunLeagueCommand(LeagueCommand what, std::string_view command, const std::string& folder,
                     bool verbose);

}  // namespace league
