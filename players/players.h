// The players' side of a session: the caller's own record and character,
// the roster of all players, the daily limit, and the settings that decide
// who has the sysop's rights.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/session.h"
#include "machine/session_lock.h"
#include "players/player_file.h"

namespace players {

struct PlayerContext {
  std::string Directory = ".";  // where the data files are
  std::vector<RosterEntry> Roster;
  // The player file as the Roster was last read whole from it.
  std::optional<PlayerFileStamp> RosterStamp;
  int PlayerCount() const { return static_cast<int>(Roster.size()); }

  // The caller's own player values: the record fields and the session values.
  PlayerRecord Me;
  int RecordNumber = 0;
  int MaxHitPoints = 0;
  int MaxStrength = 0;
  int WeaponClass = 0;
  int ArmourClass = 0;
  bool Loaded = false;  // the own record has been read this session
  // The own record as this session last read or wrote it: a store that finds
  // the file changed since then learns of another node's kill-off.
  std::optional<PlayerRecord> OwnRecordAsStored;
  // The lock that says this player is in a session (taken at the start);
  // through it the session also sees which other players are in one.
  std::shared_ptr<machine::SessionLock> Playing;
  // The end's store went to the side file (players/data_hold.h): the
  // record is kept, and nothing has changed since.
  bool StoredAside = false;

  // Mail.
  float HighestMessageNumber = 0;
  std::string CoSysopName;  // from VORREL_COSYSOP or "vorrel.cfg"; empty when unset
  int StartRoomOfMaze = 0;  // the loaded maze's start room for NewCharacter (0 when none)
};

// The roster load of the session start: reads every record into the Roster
// and finds the caller's RecordNumber from Session::PlayerName (upper-cased,
// cut to 20, trailing blanks removed; the last match wins; 0 for none).
void LoadRoster(door::Session& s, PlayerContext& p);

// Fills the own values from record n (the name upper-cased; Session::
// PlayerName becomes the stored name); LastMessageRead is rounded down and
// lowered to the highest message number in the message file. Sets Loaded.
void ReadPlayer(door::Session& s, PlayerContext& p, int n);
// Writes the own values into record n with the name upper-cased and today's
// date; n = PlayerCount() + 1 appends. The Roster follows the write. Holds
// the data lock; when another node has killed off the character since this
// session last read or wrote the record (MazeInPlay and Gold now 0), the
// kill stands: those two fields are kept as 0 and the caller is told.
void WritePlayer(door::Session& s, PlayerContext& p, int n);
// Settles the own record `mine` before it is written over `now`, what the
// player file holds, this session having last read or written `base`: a
// kill-off another node made meanwhile stands (MazeInPlay and Gold 0; true
// is returned), and a later count of today's plays (on `today`) and a later
// place in the mail are kept. `highest_message` gives the highest message
// number, read only when needed.
bool SettleOwnRecord(PlayerRecord& mine, const PlayerRecord& base, const PlayerRecord& now,
                     const std::string& today, const std::function<float()>& highest_message);
// Whether the player of record n is in a session on another node now.
bool PlayingElsewhere(const PlayerContext& p, int n);
// Reads and writes another player's record, leaving the own values alone.
PlayerRecord ReadOtherPlayer(door::Session& s, PlayerContext& p, int n);
void WriteOtherPlayer(door::Session& s, PlayerContext& p, int n, PlayerRecord other);

// Rolls a new character into the own values: six attributes, hit points,
// caps, dagger and leather, CurrentRoom = StartRoomOfMaze, HealthRate 20,
// level, gold, points, moves and kills 0. MazeInPlay, Facing, the name, the
// mail and the daily count are left to the caller.
void NewCharacter(door::Session& s, PlayerContext& p);

// The caps and classes of a resumed character, from what its record holds;
// call it after ReadPlayer wherever a stored game resumes. "Axe" counts as
// the bought axe (1) and "Sword" as the bought sword (2); the caps are never
// below the current values nor below the rolled attributes plus the
// equipment's bonuses, so a wounded character can heal again.
void ResumeCharacter(PlayerContext& p);

// The player checks of the session start: a record for a new caller (written
// at once), one session per player (a player already in a session on
// another node is sent back, nothing stored), the own values loaded, the
// daily limit (a refusal ends the session through SessionEnd). Installs Session::StorePlayer, which
// writes the own record. Reads CoSysopName first when it is still empty. The mailbox check and the
// maze choice follow in the caller.
void SessionStartChecks(door::Session& s, PlayerContext& p);

// Whether the loaded player has the sysop's rights (SYSOP or CoSysopName).
bool IsSysop(const PlayerContext& p);

// Reads CoSysopName from the environment (VORREL_COSYSOP) or the settings
// file "vorrel.cfg" in the data directory (a line COSYSOP=NAME).
std::string ReadCoSysopName(const std::string& dir);

}  // namespace players
