// A player record ("VORREL.USR") of arbitrary bytes, as a damaged or
// hand-edited file would hand it over.
//
// Checks: decoding keeps room, facing, maze and gold in their ranges, the
// text fields at their widths; the record re-encodes to 88 bytes, and that
// encoding decodes to the same record (a decoded record is a fixed point).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mazefile/room_table.h"
#include "players/player_file.h"

namespace {

bool Same(const players::PlayerRecord& a, const players::PlayerRecord& b) {
  return a.PlayerName == b.PlayerName && a.MazeInPlay == b.MazeInPlay &&
         a.CurrentRoom == b.CurrentRoom && a.Facing == b.Facing && a.Strength == b.Strength &&
         a.Attribute2 == b.Attribute2 && a.Attribute3 == b.Attribute3 &&
         a.Attribute4 == b.Attribute4 && a.Attribute5 == b.Attribute5 &&
         a.Attribute6 == b.Attribute6 && a.HitPoints == b.HitPoints && a.Level == b.Level &&
         a.Gold == b.Gold && a.Points == b.Points && a.Moves == b.Moves && a.Kills == b.Kills &&
         a.LastMessageRead == b.LastMessageRead && a.WeaponName == b.WeaponName &&
         a.ArmourName == b.ArmourName && a.HealthRate == b.HealthRate &&
         a.LastPlayDate == b.LastPlayDate && a.PlaysToday == b.PlaysToday;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  players::PlayerRecord p = players::DecodePlayer(bytes);

  FUZZ_CHECK(p.PlayerName.size() == 20);
  FUZZ_CHECK(p.WeaponName.size() == 6 && p.ArmourName.size() == 6);
  FUZZ_CHECK(p.LastPlayDate.size() == 10);
  FUZZ_CHECK(mazefile::IsStoredRoom(p.CurrentRoom));
  FUZZ_CHECK(p.Facing >= 0 && p.Facing <= 4);
  FUZZ_CHECK(p.MazeInPlay >= 0);
  FUZZ_CHECK(p.Gold >= 0);

  std::string encoded = players::EncodePlayer(p);
  FUZZ_CHECK(encoded.size() == players::kPlayerRecordLength);
  FUZZ_CHECK(Same(players::DecodePlayer(encoded), p));
  // The texts go back byte for byte; only numbers may be mended.
  if (size >= players::kPlayerRecordLength) {
    FUZZ_CHECK(encoded.compare(0, 20, bytes.substr(0, 20)) == 0);
    FUZZ_CHECK(encoded.compare(62, 12, bytes.substr(62, 12)) == 0);
    FUZZ_CHECK(encoded.compare(76, 10, bytes.substr(76, 10)) == 0);
  }
  return 0;
}
