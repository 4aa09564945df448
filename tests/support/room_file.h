// Room-file bytes put together by hand from the record layout, so that the
// tests of every folder check the code against the layout rather than
// against itself: 429 room records of eight little-endian 16-bit fields
// (north, south, east, west, up, down, contents, reserved), then a header
// record (start room, end room, password key, and the ten bytes of the
// password, each plus the key): 430 records of 16 bytes, 6880 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mazefile/room_table.h"
#include "tests/support/data_dir.h"

namespace test_support {

inline constexpr size_t kRoomRecordLength = 16;
inline constexpr int kHeaderRecord = mazefile::kRoomCount + 1;  // 430
inline constexpr size_t kRoomFileLength = kHeaderRecord * kRoomRecordLength;

// The byte offset of field `slot` of record `record`: for a room (1..429)
// 0..7 north, south, east, west, up, down, contents, reserved; for the
// header (430) 0..2 start, end, key.
inline constexpr size_t RoomFieldAt(int record, int slot) {
  return static_cast<size_t>(record - 1) * kRoomRecordLength + 2 * static_cast<size_t>(slot);
}

// The whole file for `t` (rooms 1..429 and its start and end rooms), with
// `password` blank-padded to ten bytes and shifted by `key`.
inline std::string RoomFileBytes(const mazefile::RoomTable& t, int key = 1,
                                 std::string_view password = "") {
  std::string out(kRoomFileLength, '\0');
  for (int r = 1; r <= mazefile::kRoomCount; ++r) {
    const int fields[] = {t.NorthRoom[r], t.SouthRoom[r], t.EastRoom[r], t.WestRoom[r],
                          t.UpRoom[r],    t.DownRoom[r],  t.Contents[r], t.Reserved[r]};
    for (int slot = 0; slot < 8; ++slot) Le16(out, RoomFieldAt(r, slot), fields[slot]);
  }
  Le16(out, RoomFieldAt(kHeaderRecord, 0), t.StartRoom);
  Le16(out, RoomFieldAt(kHeaderRecord, 1), t.EndRoom);
  Le16(out, RoomFieldAt(kHeaderRecord, 2), key);
  std::string padded(password.substr(0, 10));
  padded.resize(10, ' ');
  for (size_t i = 0; i < 10; ++i) {
    out[RoomFieldAt(kHeaderRecord, 3) + i] = static_cast<char>(padded[i] + key);
  }
  return out;
}

// Rooms 1 to `last` in a row, each joined to the next east of it (and back
// west), starting in room 1 with the goal in `last`.
inline mazefile::RoomTable RoomsInARow(int last) {
  mazefile::RoomTable t;
  for (int r = 1; r < last; ++r) {
    t.EastRoom[r] = r + 1;
    t.WestRoom[r + 1] = r;
  }
  t.StartRoom = 1;
  t.EndRoom = last;
  return t;
}

}  // namespace test_support
