// The player file "VORREL.USR": the 88-byte record layout, and the roster
// that the mail, the room view and the scoreboard read from it.
#include "players/player_file.h"

#include <cmath>

#include "platform/basic_text.h"

namespace players {
namespace {

// Offsets of the fields in a record.
constexpr size_t kName = 0, kNameWidth = 20;
constexpr size_t kMazeInPlay = 20, kCurrentRoom = 22, kFacing = 24, kStrength = 26;
constexpr size_t kAttribute2 = 28, kAttribute3 = 30, kAttribute4 = 32, kAttribute5 = 34,
                 kAttribute6 = 36;
constexpr size_t kHitPoints = 38, kLevel = 40;
constexpr size_t kGold = 42, kPoints = 46, kMoves = 50, kKills = 54, kLastMessageRead = 58;
constexpr size_t kWeaponName = 62, kArmourName = 68, kEquipmentWidth = 6;
constexpr size_t kHealthRate = 74;
constexpr size_t kLastPlayDate = 76, kDateWidth = 10;
constexpr size_t kPlaysToday = 86;

constexpr int kLastRoom = 429;  // rooms of a maze are 1..429; 0 is "not placed"
constexpr int kLastFacing = 4;  // 1..4; 0 is "not set"

void PutInt(std::string& rec, size_t offset, int v) {
  platform::PutInt16(rec, offset, platform::ToInt16(v));
}

}  // namespace

std::string EncodePlayer(const PlayerRecord& p) {
  std::string rec(kPlayerRecordLength, '\0');
  platform::PutText(rec, kName, kNameWidth, p.PlayerName);
  PutInt(rec, kMazeInPlay, p.MazeInPlay);
  PutInt(rec, kCurrentRoom, p.CurrentRoom);
  PutInt(rec, kFacing, p.Facing);
  PutInt(rec, kStrength, p.Strength);
  PutInt(rec, kAttribute2, p.Attribute2);
  PutInt(rec, kAttribute3, p.Attribute3);
  PutInt(rec, kAttribute4, p.Attribute4);
  PutInt(rec, kAttribute5, p.Attribute5);
  PutInt(rec, kAttribute6, p.Attribute6);
  PutInt(rec, kHitPoints, p.HitPoints);
  PutInt(rec, kLevel, p.Level);
  platform::PutSingle(rec, kGold, p.Gold);
  platform::PutSingle(rec, kPoints, p.Points);
  platform::PutSingle(rec, kMoves, p.Moves);
  platform::PutSingle(rec, kKills, p.Kills);
  platform::PutSingle(rec, kLastMessageRead, p.LastMessageRead);
  platform::PutText(rec, kWeaponName, kEquipmentWidth, p.WeaponName);
  platform::PutText(rec, kArmourName, kEquipmentWidth, p.ArmourName);
  PutInt(rec, kHealthRate, p.HealthRate);
  platform::PutText(rec, kLastPlayDate, kDateWidth, p.LastPlayDate);
  PutInt(rec, kPlaysToday, p.PlaysToday);
  return rec;
}

PlayerRecord DecodePlayer(std::string_view rec) {
  PlayerRecord p;
  p.PlayerName = platform::GetText(rec, kName, kNameWidth);
  p.MazeInPlay = platform::GetInt16(rec, kMazeInPlay);
  p.CurrentRoom = platform::GetInt16(rec, kCurrentRoom);
  p.Facing = platform::GetInt16(rec, kFacing);
  p.Strength = platform::GetInt16(rec, kStrength);
  p.Attribute2 = platform::GetInt16(rec, kAttribute2);
  p.Attribute3 = platform::GetInt16(rec, kAttribute3);
  p.Attribute4 = platform::GetInt16(rec, kAttribute4);
  p.Attribute5 = platform::GetInt16(rec, kAttribute5);
  p.Attribute6 = platform::GetInt16(rec, kAttribute6);
  p.HitPoints = platform::GetInt16(rec, kHitPoints);
  p.Level = platform::GetInt16(rec, kLevel);
  p.Gold = platform::GetSingle(rec, kGold);
  p.Points = platform::GetSingle(rec, kPoints);
  p.Moves = platform::GetSingle(rec, kMoves);
  p.Kills = platform::GetSingle(rec, kKills);
  p.LastMessageRead = platform::GetSingle(rec, kLastMessageRead);
  p.WeaponName = platform::GetText(rec, kWeaponName, kEquipmentWidth);
  p.ArmourName = platform::GetText(rec, kArmourName, kEquipmentWidth);
  p.HealthRate = platform::GetInt16(rec, kHealthRate);
  p.LastPlayDate = platform::GetText(rec, kLastPlayDate, kDateWidth);
  p.PlaysToday = platform::GetInt16(rec, kPlaysToday);

  // The room and facing index the maze tables and the view pictures; a
  // damaged record places the character afresh rather than outside them.
  if (p.CurrentRoom < 0 || p.CurrentRoom > kLastRoom) p.CurrentRoom = 0;
  if (p.Facing < 0 || p.Facing > kLastFacing) p.Facing = 0;
  // No maze has a number below 1; a negative one means "no maze in play".
  if (p.MazeInPlay < 0) p.MazeInPlay = 0;
  // Gold is shown and spent; negative gold would let the shop hand out
  // weapons on credit. (GetSingle already reads NaN and infinities as 0.)
  if (!(p.Gold >= 0)) p.Gold = 0;
  return p;
}

platform::RecordFile OpenPlayerFile(const std::string& dir) {
  return platform::RecordFile(dir + "/" + kPlayerFileName, kPlayerRecordLength);
}

std::vector<RosterEntry> LoadPlayerList(const std::string& dir) {
  platform::RecordFile file = OpenPlayerFile(dir);
  std::vector<RosterEntry> roster;
  int count = file.Count();
  roster.reserve(static_cast<size_t>(count) + 1);  // room for a new caller
  for (int n = 1; n <= count; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;  // the file shrank under us; what was read stands
    PlayerRecord p = DecodePlayer(*rec);
    roster.push_back({p.PlayerName, p.CurrentRoom, p.MazeInPlay, p.Points});
  }
  return roster;
}

int FindPlayer(const std::vector<RosterEntry>& roster, std::string_view name) {
  std::string wanted = platform::TrimRight(platform::UpperCase(name.substr(0, kNameWidth)));
  int found = 0;
  for (size_t i = 0; i < roster.size(); ++i) {
    if (platform::TrimRight(roster[i].Name) == wanted) found = static_cast<int>(i) + 1;
  }
  return found;
}

}  // namespace players
