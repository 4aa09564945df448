// The player file "VORREL.USR": 88-byte records, one per player, numbered
// from 1; a player's record number never changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/record_file.h"

namespace players {

inline constexpr size_t kPlayerRecordLength = 88;
inline constexpr const char* kPlayerFileName = "VORREL.USR";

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

// One roster line: what the session keeps of every record.
struct RosterEntry {
  std::string Name;  // 20 characters as stored
  int CurrentRoom = 0;
  int MazeInPlay = 0;
  float Points = 0;
};

// Opens "VORREL.USR" in `dir` (created empty when missing).
platform::RecordFile OpenPlayerFile(const std::string& dir = ".");

// Every record of the file in order.
std::vector<RosterEntry> LoadPlayerList(const std::string& dir = ".");

// The record number of `name` (as typed: upper-cased, cut to 20, trailing
// blanks removed); the last matching record wins; 0 when none matches.
int FindPlayer(const std::vector<RosterEntry>& roster, std::string_view name);

}  // namespace players
