// The player file "VORREL.USR": 88-byte records, one per player, numbered
// from 1; a player's record number never changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/record_file.h"

namespace players {

inline constexpr size_t kPlayerRecordLength = 88;
inline constexpr const char* kPlayerFileName = "VORREL.USR";

// Where each field of a record stands, and its width.
namespace player_layout {
inline constexpr size_t kName = 0, kNameWidth = 20;
inline constexpr size_t kMazeInPlay = 20, kCurrentRoom = 22, kFacing = 24, kStrength = 26;
inline constexpr size_t kAttribute2 = 28, kAttribute3 = 30, kAttribute4 = 32, kAttribute5 = 34,
                        kAttribute6 = 36;
inline constexpr size_t kHitPoints = 38, kLevel = 40;
inline constexpr size_t kGold = 42, kPoints = 46, kMoves = 50, kKills = 54, kLastMessageRead = 58;
inline constexpr size_t kWeaponName = 62, kArmourName = 68, kEquipmentWidth = 6;
inline constexpr size_t kHealthRate = 74;
inline constexpr size_t kLastPlayDate = 76, kDateWidth = 10;
inline constexpr size_t kPlaysToday = 86;
}  // namespace player_layout

// One record, field by field, as the game keeps it in memory.
struct PlayerRecord {
  std::string PlayerName;  // 20 characters, upper case
  int MazeInPlay = 0;
  int CurrentRoom = 0;
  int Facing = 0;
  int Strength = 0;
  int Attribute2 = 0, Attribute3 = 0, Attribute4 = 0, Attribute5 = 0, Attribute6 = 0;
  int HitPoints = 0;
  int Level = 0;
  float Gold = 0, Points = 0, Moves = 0, Kills = 0, LastMessageRead = 0;
  std::string WeaponName;  // 6 characters
  std::string ArmourName;  // 6 characters
  int HealthRate = 0;
  std::string LastPlayDate;  // MM-DD-YYYY
  int PlaysToday = 0;
};

// The 88 bytes of a record and back. Decode never fails: impossible values
// become the nearest sound ones.
std::string EncodePlayer(const PlayerRecord& p);
PlayerRecord DecodePlayer(std::string_view bytes);

// Whether 88 stored bytes can be a record the game wrote: text fields of
// printable bytes and a name, rooms, facings, dates and equipment the game
// knows, counts that are finite and not negative. Values the game can reach
// in play (hit points below 0, a negative level, a worn-down strength) pass.
bool SoundPlayerRecord(std::string_view bytes);

// One roster line: what the session keeps of every record. A damaged record
// keeps its place (record numbers never change) as an entry with no name,
// which no lookup finds and no list shows.
struct RosterEntry {
  std::string Name;  // 20 characters as stored
  int CurrentRoom = 0;
  int MazeInPlay = 0;
  float Points = 0;
  bool Damaged = false;
};

// What a read of a data file left out as damaged.
struct FileDamage {
  std::string file;                // the file's name
  int records = 0;                 // damaged records read around
  std::vector<long long> offsets;  // the byte offsets of the first few of them
  long long tail_bytes = 0;        // bytes after the last sound record, not read as records
  std::string fate = "left out";   // what the reader did with the damaged records
  void Add(long long offset);      // one more damaged record at `offset`
  std::string Describe() const;    // one line for the sysop; empty when nothing was left out
};

// Opens "VORREL.USR" in `dir` (created empty when missing).
machine::RecordFile OpenPlayerFile(const std::string& dir = ".");

// Every record of the file in order, up to the last sound one: what follows
// it (garbage appended, a torn or zeroed tail) is not held, and the next new
// player is written over it. `damage`, when given, learns what was left out.
std::vector<RosterEntry> LoadPlayerList(const std::string& dir = ".", FileDamage* damage = nullptr);

// The player file's status when a roster was last read from it: enough to
// tell, at the cost of one stat(), whether the file can have changed since.
struct PlayerFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0, ModifiedNanoseconds = 0;
  int64_t ChangedSeconds = 0, ChangedNanoseconds = 0;
  // The file's last change lay so far back when the stamp was taken that
  // any later write gets other times. A stamp taken soon after a change is
  // not trusted: a second write within the file system's time granularity
  // leaves the times as they were, and a record rewritten in place leaves
  // the size.
  bool Settled = false;
};

// Reads every record into `roster` again, unless `stamp` shows the player
// file in `dir` unchanged since the last read through here, and takes the
// stamp anew. True when it read.
bool RefreshPlayerList(const std::string& dir, std::vector<RosterEntry>& roster,
                       std::optional<PlayerFileStamp>& stamp);

// The record number of `name` (as typed: upper-cased, cut to 20, trailing
// blanks removed); the last matching record wins; 0 when none matches.
int FindPlayer(const std::vector<RosterEntry>& roster, std::string_view name);

}  // namespace players
