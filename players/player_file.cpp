// The player file "VORREL.USR": the 88-byte record layout, and the roster
// that the mail, the room view and the scoreboard read from it.
#include "players/player_file.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "machine/basic_text.h"
#include "mazefile/room_table.h"

namespace players {
namespace {

using namespace player_layout;

// How long after its last change a file's times are trusted to change with
// the next write: well past the coarse clock of Linux file systems (a tick,
// 10 ms at most) and the two seconds of FAT's.
constexpr int64_t kSettleNanoseconds = 3'000'000'000;

constexpr int kLastFacing = 4;  // 1..4; 0 is "not set"

void PutInt(std::string& rec, size_t offset, int v) {
  machine::PutInt16(rec, offset, machine::ToInt16(v));
}

}  // namespace

std::string EncodePlayer(const PlayerRecord& p) {
  std::string rec(kPlayerRecordLength, '\0');
  machine::PutText(rec, kName, kNameWidth, p.PlayerName);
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
  machine::PutSingle(rec, kGold, p.Gold);
  machine::PutSingle(rec, kPoints, p.Points);
  machine::PutSingle(rec, kMoves, p.Moves);
  machine::PutSingle(rec, kKills, p.Kills);
  machine::PutSingle(rec, kLastMessageRead, p.LastMessageRead);
  machine::PutText(rec, kWeaponName, kEquipmentWidth, p.WeaponName);
  machine::PutText(rec, kArmourName, kEquipmentWidth, p.ArmourName);
  PutInt(rec, kHealthRate, p.HealthRate);
  machine::PutText(rec, kLastPlayDate, kDateWidth, p.LastPlayDate);
  PutInt(rec, kPlaysToday, p.PlaysToday);
  return rec;
}

PlayerRecord DecodePlayer(std::string_view rec) {
  PlayerRecord p;
  p.PlayerName = machine::GetText(rec, kName, kNameWidth);
  p.MazeInPlay = machine::GetInt16(rec, kMazeInPlay);
  p.CurrentRoom = machine::GetInt16(rec, kCurrentRoom);
  p.Facing = machine::GetInt16(rec, kFacing);
  p.Strength = machine::GetInt16(rec, kStrength);
  p.Attribute2 = machine::GetInt16(rec, kAttribute2);
  p.Attribute3 = machine::GetInt16(rec, kAttribute3);
  p.Attribute4 = machine::GetInt16(rec, kAttribute4);
  p.Attribute5 = machine::GetInt16(rec, kAttribute5);
  p.Attribute6 = machine::GetInt16(rec, kAttribute6);
  p.HitPoints = machine::GetInt16(rec, kHitPoints);
  p.Level = machine::GetInt16(rec, kLevel);
  p.Gold = machine::GetSingle(rec, kGold);
  p.Points = machine::GetSingle(rec, kPoints);
  p.Moves = machine::GetSingle(rec, kMoves);
  p.Kills = machine::GetSingle(rec, kKills);
  p.LastMessageRead = machine::GetSingle(rec, kLastMessageRead);
  p.WeaponName = machine::GetText(rec, kWeaponName, kEquipmentWidth);
  p.ArmourName = machine::GetText(rec, kArmourName, kEquipmentWidth);
  p.HealthRate = machine::GetInt16(rec, kHealthRate);
  p.LastPlayDate = machine::GetText(rec, kLastPlayDate, kDateWidth);
  p.PlaysToday = machine::GetInt16(rec, kPlaysToday);

  // The room and facing index the maze tables and the view pictures; a
  // damaged record places the character afresh rather than outside them.
  if (!mazefile::IsStoredRoom(p.CurrentRoom)) p.CurrentRoom = 0;
  if (p.Facing < 0 || p.Facing > kLastFacing) p.Facing = 0;
  // No maze has a number below 1; a negative one means "no maze in play".
  if (p.MazeInPlay < 0) p.MazeInPlay = 0;
  // Gold is shown and spent; negative gold would let the shop hand out
  // weapons on credit. (GetSingle already reads NaN and infinities as 0.)
  if (!(p.Gold >= 0)) p.Gold = 0;
  return p;
}

machine::RecordFile OpenPlayerFile(const std::string& dir) {
  return machine::RecordFile(dir + "/" + kPlayerFileName, kPlayerRecordLength);
}

namespace {

bool Printable(std::string_view rec, size_t offset, size_t width) {
  return !machine::HasControlByte(rec.substr(offset, width));
}

bool OneOf(std::string_view stored, std::initializer_list<std::string_view> names) {
  std::string trimmed = machine::TrimRight(stored);
  return std::find(names.begin(), names.end(), trimmed) != names.end();
}

// MM-DD-YYYY as the clock writes it, or blank in a record never written
// with a date.
bool DateOrBlank(std::string_view stored) {
  if (machine::TrimRight(stored).empty()) return true;
  for (size_t i = 0; i < kDateWidth; ++i) {
    const char c = stored[i];
    const bool dash = i == 2 || i == 5;
    if (dash ? c != '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

bool CountSound(std::string_view rec, size_t offset) {
  // GetSingle reads NaN and infinities as 0; the bits tell them apart.
  const auto exponent = (static_cast<unsigned char>(rec[offset + 3]) & 0x7F) << 1 |
                        static_cast<unsigned char>(rec[offset + 2]) >> 7;
  return exponent != 0xFF && machine::GetSingle(rec, offset) >= 0;
}

// Records read in one go while scanning the file.
constexpr int kScanRun = 1024;
// Offsets named in the report.
constexpr size_t kOffsetsNamed = 5;

}  // namespace

bool SoundPlayerRecord(std::string_view rec) {
  if (rec.size() < kPlayerRecordLength) return false;
  if (!Printable(rec, kName, kNameWidth) || !Printable(rec, kWeaponName, 2 * kEquipmentWidth) ||
      !Printable(rec, kLastPlayDate, kDateWidth))
    return false;
  if (machine::TrimRight(machine::GetText(rec, kName, kNameWidth)).empty()) return false;
  const int maze = machine::GetInt16(rec, kMazeInPlay);
  const int room = machine::GetInt16(rec, kCurrentRoom);
  const int facing = machine::GetInt16(rec, kFacing);
  const int health = machine::GetInt16(rec, kHealthRate);
  const int plays = machine::GetInt16(rec, kPlaysToday);
  if (maze < 0 || !mazefile::IsStoredRoom(room) || facing < 0 || facing > kLastFacing ||
      health < 0 || health > 20 || plays < 0)
    return false;
  for (size_t offset : {kGold, kPoints, kMoves, kKills, kLastMessageRead}) {
    if (!CountSound(rec, offset)) return false;
  }
  // A new record holds no equipment until its first character is rolled.
  return OneOf(rec.substr(kWeaponName, kEquipmentWidth), {"Dagger", "Axe", "Sword", ""}) &&
         OneOf(rec.substr(kArmourName, kEquipmentWidth), {"Leathr", "Chain", "Plate", ""}) &&
         DateOrBlank(rec.substr(kLastPlayDate, kDateWidth));
}

void FileDamage::Add(long long offset) {
  if (offsets.size() < kOffsetsNamed) offsets.push_back(offset);
  ++records;
}

std::string FileDamage::Describe() const {
  std::string text;
  if (records > 0) {
    text = std::to_string(records) + " damaged record" + (records == 1 ? "" : "s") + " at";
    for (size_t i = 0; i < offsets.size(); ++i)
      text += (i == 0 ? " " : ", ") + std::to_string(offsets[i]);
    if (static_cast<size_t>(records) > offsets.size()) text += ", ...";
    text += " " + fate;
  }
  if (tail_bytes > 0) {
    if (!text.empty()) text += "; ";
    text += "the last " + std::to_string(tail_bytes) + " bytes hold no record and were left out";
  }
  return text.empty() ? text : file + ": " + text;
}

std::vector<RosterEntry> LoadPlayerList(const std::string& dir, FileDamage* damage) {
  machine::RecordFile file = OpenPlayerFile(dir);
  std::vector<RosterEntry> roster;
  const int count = file.Count();
  // Room for a new caller; a file of garbage is not taken at its word.
  roster.reserve(static_cast<size_t>(std::min(count, 1 << 16)) + 1);
  // Damaged records are held back until a sound one follows them, so a
  // damaged tail costs no memory.
  int held_back = 0;
  std::array<long long, kOffsetsNamed> held_offsets{};
  FileDamage found;
  found.file = kPlayerFileName;
  for (int first = 1; first <= count; first += kScanRun) {
    const std::string run = file.ReadRun(first, std::min(kScanRun, count - first + 1));
    if (run.empty()) break;  // the file shrank under us; what was read stands
    for (size_t at = 0; at < run.size(); at += kPlayerRecordLength) {
      std::string_view rec(run.data() + at, kPlayerRecordLength);
      const long long offset =
          (static_cast<long long>(first) - 1) * static_cast<long long>(kPlayerRecordLength) +
          static_cast<long long>(at);
      if (!SoundPlayerRecord(rec)) {
        if (held_back < static_cast<int>(kOffsetsNamed)) held_offsets[held_back] = offset;
        ++held_back;
        continue;
      }
      for (int i = 0; i < held_back; ++i) {
        roster.push_back({"", 0, 0, 0, true});
        if (i < static_cast<int>(kOffsetsNamed))
          found.Add(held_offsets[i]);
        else
          ++found.records;
      }
      held_back = 0;
      PlayerRecord p = DecodePlayer(rec);
      roster.push_back({p.PlayerName, p.CurrentRoom, p.MazeInPlay, p.Points});
    }
  }
  if (damage) {
    // What follows the last sound record, a cut record at the very end too.
    struct stat st;
    const long long size = ::stat(file.Path().c_str(), &st) == 0 ? st.st_size : 0;
    found.tail_bytes =
        size - static_cast<long long>(roster.size()) * static_cast<long long>(kPlayerRecordLength);
    if (found.tail_bytes < 0) found.tail_bytes = 0;
    *damage = std::move(found);
  }
  return roster;
}

namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The stamp of the player file now; nothing when it cannot be stat()ed (a
// missing file is created by the read that follows).
std::optional<PlayerFileStamp> StampOf(const std::string& dir) {
  struct stat st {};
  if (::stat((dir + "/" + kPlayerFileName).c_str(), &st) != 0) return std::nullopt;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  PlayerFileStamp stamp;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.ModifiedSeconds = st.st_mtim.tv_sec;
  stamp.ModifiedNanoseconds = st.st_mtim.tv_nsec;
  stamp.ChangedSeconds = st.st_ctim.tv_sec;
  stamp.ChangedNanoseconds = st.st_ctim.tv_nsec;
  // The change time follows every write and cannot be set back; the
  // modification time can be (a restore keeping the times), so the later
  // of the two counts. A time ahead of the clock is never settled.
  const int64_t last = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  stamp.Settled = Nanoseconds(now) - last > kSettleNanoseconds;
  return stamp;
}

// The same file with the same size and times.
bool Unchanged(const PlayerFileStamp& a, const PlayerFileStamp& b) {
  auto fields = [](const PlayerFileStamp& s) {
    return std::tie(s.Device, s.Inode, s.Size, s.ModifiedSeconds, s.ModifiedNanoseconds,
                    s.ChangedSeconds, s.ChangedNanoseconds);
  };
  return fields(a) == fields(b);
}

}  // namespace

bool RefreshPlayerList(const std::string& dir, std::vector<RosterEntry>& roster,
                       std::optional<PlayerFileStamp>& stamp) {
  // Taken before the read: a write that lands during the read changes the
  // file's times from the stamp's, and is read next time.
  std::optional<PlayerFileStamp> now = StampOf(dir);
  if (now && stamp && stamp->Settled && Unchanged(*now, *stamp)) return false;
  roster = LoadPlayerList(dir);
  stamp = now;
  return true;
}

int FindPlayer(const std::vector<RosterEntry>& roster, std::string_view name) {
  std::string wanted = machine::TrimRight(machine::UpperCase(name.substr(0, kNameWidth)));
  int found = 0;
  for (size_t i = 0; i < roster.size(); ++i) {
    if (!roster[i].Damaged && machine::TrimRight(roster[i].Name) == wanted)
      found = static_cast<int>(i) + 1;
  }
  return found;
}

}  // namespace players
