// The caller's own player values across a session: the roster load and name
// lookup, reading and writing player records, rolling a new character, the
// caps and classes of a resumed one, and the daily limit.
//
// Setting: CoSysopName, the one player besides SYSOP with the sysop's rights
// (no daily limit, every message readable and deletable). It is taken from
// the environment value VORREL_COSYSOP when that is set, else from a line
// "COSYSOP=NAME" in the file "vorrel.cfg" in the data directory; unset, only
// SYSOP has the rights. It is compared with the stored player name, which is
// upper case, so give it in upper case.
#include "players/players.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/error_scope.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/settings.h"
#include "players/data_hold.h"
#include "players/messages.h"

namespace players {
namespace {

constexpr size_t kNameWidth = 20;
constexpr int kDailySessions = 3;
constexpr const char* kCoSysopVariable = "VORREL_COSYSOP";

// The rolled attributes lie in 8..18 (INT(RND * 11) + 8).
constexpr int kRollSpan = 11, kRollBase = 8;
constexpr int kLowestRoll = kRollBase, kHighestRoll = kRollBase + kRollSpan - 1;

PlayerRecord ReadRecord(door::Session& s, PlayerContext& p, int n) {
  door::ErrorStep(s, door::where::kPlayerFile);
  machine::RecordFile file = OpenPlayerFile(p.Directory);
  std::optional<std::string> rec = file.Read(n);
  if (!rec) {
    throw machine::FileError(machine::err::kPastEnd,
                             file.Path() + ": no record " + std::to_string(n));
  }
  PlayerRecord r = DecodePlayer(*rec);
  r.PlayerName = machine::UpperCase(r.PlayerName);
  r.LastMessageRead = std::floor(r.LastMessageRead);
  // A record may remember a message number from a message file that has
  // since been emptied; lowered, the new messages are not skipped.
  float highest = 0;
  {
    door::ErrorScope mail(s, door::where::kMessageFile);
    highest = HighestMessageNumber(p);
  }
  if (r.LastMessageRead > highest) r.LastMessageRead = highest;
  return r;
}

// The name and date every write stores: upper case, blank-padded, today.
void StampRecord(door::Session& s, PlayerRecord& r) {
  r.PlayerName = machine::UpperCase(machine::PadRight(r.PlayerName, kNameWidth));
  r.LastPlayDate = s.clock.DateText();
}

void WriteRecord(door::Session& s, PlayerContext& p, int n, PlayerRecord& r) {
  door::ErrorStep(s, door::where::kPlayerFile);
  if (n < 1) throw machine::FileError(machine::err::kPastEnd, "player record " + std::to_string(n));
  StampRecord(s, r);
  machine::RecordFile file = OpenPlayerFile(p.Directory);
  file.Write(n, EncodePlayer(r));

  // Keep the roster in step, so the room view and the mail see the move.
  RosterEntry entry{r.PlayerName, r.CurrentRoom, r.MazeInPlay, r.Points};
  size_t index = static_cast<size_t>(n - 1);
  if (index < p.Roster.size()) {
    p.Roster[index] = entry;
  } else if (index == p.Roster.size()) {
    p.Roster.push_back(entry);
  }
}

// "MM-DD-YYYY" as YYYYMMDD, so dates compare as numbers; 0 for a text that
// is no such date (a record never played), which is before every day.
int SortableDate(std::string_view date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return 0;
  int value[3] = {0, 0, 0};  // month, day, year
  const size_t begin[3] = {0, 3, 6}, end[3] = {2, 5, 10};
  for (int part = 0; part < 3; ++part) {
    for (size_t i = begin[part]; i < end[part]; ++i) {
      if (date[i] < '0' || date[i] > '9') return 0;
      value[part] = value[part] * 10 + (date[i] - '0');
    }
  }
  const auto [month, day, year] = value;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return year * 10000 + month * 100 + day;
}

bool IsEquipment(const std::string& stored, std::string_view name) {
  return machine::TrimRight(stored) == machine::TrimRight(name);
}

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

void LoadRoster(door::Session& s, PlayerContext& p) {
  door::ErrorStep(s, door::where::kRoster);
  FileDamage players_damage;
  p.Roster = LoadPlayerList(p.Directory, &players_damage);
  FileDamage messages_damage = FindMessageDamage(p.Directory);
  if (!players_damage.Describe().empty() || !messages_damage.Describe().empty()) {
    // A record another node is writing at this moment can read torn
    // without the lock; what is damaged is still so under it.
    DataHold hold(s, p.Directory);
    p.Roster = LoadPlayerList(p.Directory, &players_damage);
    messages_damage = FindMessageDamage(p.Directory);
  }
  p.RecordNumber = FindPlayer(p.Roster, s.PlayerName);
  // Said once a session, at its start; later reads pass the damage by.
  for (const FileDamage& d : {players_damage, messages_damage}) {
    if (std::string text = d.Describe(); !text.empty()) door::LogFinding(s, text);
  }
}

void ReadPlayer(door::Session& s, PlayerContext& p, int n) {
  p.Me = ReadRecord(s, p, n);
  p.OwnRecordAsStored = p.Me;
  // From here on the session goes by the stored name.
  s.PlayerName = p.Me.PlayerName;
  p.Loaded = true;
}

bool SettleOwnRecord(PlayerRecord& mine, const PlayerRecord& base, const PlayerRecord& now,
                     const std::string& today, const std::function<float()>& highest_message) {
  bool killed_off = false;
  if (base.MazeInPlay != 0 && now.MazeInPlay == 0 && now.Gold == 0) {
    mine.MazeInPlay = 0;
    mine.Gold = 0;
    killed_off = true;
  }
  // Only a count of today's is added: a kill-off also dates the record
  // today but leaves an older day's count in it.
  if (now.LastPlayDate == today && base.LastPlayDate == today && now.PlaysToday > base.PlaysToday) {
    mine.PlaysToday += now.PlaysToday - base.PlaysToday;
  }
  if (now.LastMessageRead > base.LastMessageRead && now.LastMessageRead > mine.LastMessageRead) {
    // The stored place is lowered on every read to the highest message
    // there is, so what this session lowered is not raised again here.
    const float place = std::min(std::floor(now.LastMessageRead), highest_message());
    if (place > mine.LastMessageRead) mine.LastMessageRead = place;
  }
  return killed_off;
}

bool PlayingElsewhere(const PlayerContext& p, int n) {
  return p.Playing && p.Playing->HeldElsewhere(n);
}

void WritePlayer(door::Session& s, PlayerContext& p, int n) {
  const bool own = n == p.RecordNumber;
  if (own && p.StoredAside) return;
  bool killed_off = false;
  try {
    door::ErrorStep(s, door::where::kPlayerFile);
    DataHold lock(s, p.Directory);
    // Another node may have killed off the character, or (before sessions
    // were one per player) counted a play, since this session last read or
    // wrote the record.
    if (own && p.OwnRecordAsStored) {
      if (std::optional<std::string> rec = OpenPlayerFile(p.Directory).Read(n)) {
        killed_off = SettleOwnRecord(p.Me, *p.OwnRecordAsStored, DecodePlayer(*rec),
                                     s.clock.DateText(), [&] { return HighestMessageNumber(p); });
      }
    }
    WriteRecord(s, p, n, p.Me);
  } catch (const machine::LockHeld&) {
    // The end's store waited out a stuck node: the record waits beside the
    // player file for the next node that takes the lock. Said as an error
    // once; within the error trap's own end it is simply kept.
    if (!own || !s.Ending) throw;
    StampRecord(s, p.Me);
    SetAside(p.Directory, n, p.OwnRecordAsStored.value_or(p.Me), p.Me);
    p.StoredAside = true;
    if (!s.Trapping) throw;
    return;
  }
  p.OwnRecordAsStored = p.Me;
  // Told after the lock is given back: a line to the caller can wait on the
  // sysop's hot keys.
  if (killed_off) {
    door::SendLine(s, "Another player killed off your character while you played!");
  }
}

PlayerRecord ReadOtherPlayer(door::Session& s, PlayerContext& p, int n) {
  return ReadRecord(s, p, n);
}

void WriteOtherPlayer(door::Session& s, PlayerContext& p, int n, PlayerRecord other) {
  WriteRecord(s, p, n, other);
}

void NewCharacter(door::Session& s, PlayerContext& p) {
  PlayerRecord& me = p.Me;
  int* attributes[] = {&me.Strength,   &me.Attribute2, &me.Attribute3,
                       &me.Attribute4, &me.Attribute5, &me.Attribute6};
  me.HitPoints = 0;
  for (int* a : attributes) {
    *a = s.random.Between(kRollSpan, kRollBase);
    me.HitPoints += *a;
  }
  p.MaxHitPoints = me.HitPoints;
  p.MaxStrength = me.Strength;
  me.Level = 0;
  me.Kills = 0;
  me.Moves = 0;
  me.Points = 0;
  me.Gold = 0;
  me.WeaponName = "Dagger";
  me.ArmourName = "Leathr";
  p.WeaponClass = 0;
  p.ArmourClass = 0;
  me.CurrentRoom = p.StartRoomOfMaze;
  me.HealthRate = 20;
}

// The record keeps the weapon's name but not how it was come by. "Axe" is
// taken as the bought axe (class 1) and "Sword" as the bought sword (class
// 2): the lower class never shuts a player out of a chest or a purchase they
// could still have had, while the higher one would make a bought sword's
// owner pass by a magic axe and a magic sword for good. The worst the lower
// class allows is a second magic find for a player who had one already.
//
// The caps are not stored either. They are never below the current values,
// and never below what the record says the character was rolled with: the
// five unchanging attributes, a strength of at least the lowest roll, and
// the bonuses of the equipment held. So a character who left wounded or
// worn down by fatigue can heal again, but not past a fresh roll's reach.
void ResumeCharacter(PlayerContext& p) {
  const PlayerRecord& me = p.Me;
  int weapon_strength = 0, weapon_hit_points = 0;
  if (IsEquipment(me.WeaponName, "Axe")) {
    p.WeaponClass = 1;
    weapon_strength = 1;
  } else if (IsEquipment(me.WeaponName, "Sword")) {
    p.WeaponClass = 2;
    weapon_hit_points = 2;
  } else {
    p.WeaponClass = 0;
  }
  int armour_hit_points = 0;
  if (IsEquipment(me.ArmourName, "Chain")) {
    p.ArmourClass = 3;
    armour_hit_points = 5;
  } else if (IsEquipment(me.ArmourName, "Plate")) {
    p.ArmourClass = 4;
    armour_hit_points = 8;
  } else {
    p.ArmourClass = 0;
  }

  int rolled_strength = std::clamp(me.Strength - weapon_strength, kLowestRoll, kHighestRoll);
  int others = me.Attribute2 + me.Attribute3 + me.Attribute4 + me.Attribute5 + me.Attribute6;
  p.MaxStrength = std::max(me.Strength, rolled_strength + weapon_strength);
  p.MaxHitPoints =
      std::max(me.HitPoints, rolled_strength + others + weapon_hit_points + armour_hit_points);
}

void SessionStartChecks(door::Session& s, PlayerContext& p) {
  if (p.CoSysopName.empty()) p.CoSysopName = ReadCoSysopName(p.Directory);

  if (p.RecordNumber == 0) {
    door::ErrorStep(s, door::where::kPlayerFile);
    DataHold lock(s, p.Directory);
    // Counted again under the lock: other nodes may have added players since
    // the roster was read, this very caller among them.
    p.Roster = LoadPlayerList(p.Directory);
    p.RecordNumber = FindPlayer(p.Roster, s.PlayerName);
    if (p.RecordNumber == 0) {
      p.RecordNumber = p.PlayerCount() + 1;
      p.Me = PlayerRecord{};
      p.Me.PlayerName = machine::PadRight(s.PlayerName, kNameWidth);
      p.MaxHitPoints = p.MaxStrength = p.WeaponClass = p.ArmourClass = 0;
      WriteRecord(s, p, p.RecordNumber, p.Me);
    }
  }
  // One session per player: two at once would each pass the daily limit
  // and overwrite each other's record at the end. The lock is taken before
  // the record is read under the data lock, so a node that fights this
  // player's stored character either sees the session or has done its
  // kill-off before the read.
  door::ErrorStep(s, door::where::kPlayerFile);
  p.Playing = std::make_shared<machine::SessionLock>(p.Directory);
  bool playing_elsewhere = false;
  {
    DataHold lock(s, p.Directory);
    playing_elsewhere = !p.Playing->Take(p.RecordNumber);
    if (!playing_elsewhere) ReadPlayer(s, p, p.RecordNumber);
  }
  if (playing_elsewhere) {
    door::SendLine(s, "You are already playing on another node");
    door::SessionEnd(s);
  }
  s.StorePlayer = [&s, &p] { WritePlayer(s, p, p.RecordNumber); };

  // A new day only when today is later than the record's day: a record
  // dated after today was played before the clock was turned back, and its
  // plays still count.
  if (SortableDate(p.Me.LastPlayDate) >= SortableDate(s.clock.DateText())) {
    p.Me.PlaysToday += 1;
  } else {
    p.Me.PlaysToday = 1;
  }
  if (p.Me.PlaysToday > kDailySessions && !IsSysop(p)) {
    door::SendLine(s, "You cannot play anymore today... try again tomorrow!");
    door::SessionEnd(s);
  }
}

bool IsSysop(const PlayerContext& p) {
  std::string name = machine::TrimRight(p.Me.PlayerName);
  return name == "SYSOP" || (!p.CoSysopName.empty() && name == p.CoSysopName);
}

std::string ReadCoSysopName(const std::string& dir) {
  if (const char* value = std::getenv(kCoSysopVariable)) return Trim(value);
  return machine::SettingsOf(dir).Text(machine::setting::kCoSysop);
}

}  // namespace players
