// The maze list "MAZES.DAT" and a room file "1.MAZ" of arbitrary bytes, read
// the way the door and the editor read them, through the decoders the file
// readers use (the files themselves are left to the unit tests: opening and
// writing them would cost more than everything checked here).
//
// Input: one flag byte (bit 0: pad the room file out to its full 430
// records with zeros, so most inputs reach the room decoder; bit 1: read it
// with the editor's reader too; bit 2: save it and read it back), two bytes
// of list length, then the list, then the room file.
//
// Checks: every name is 30 characters; a short room file is refused and
// leaves the tables as they were, a whole one reads with every link,
// occupant, start and end in range, ten progress dots; the editor's reader
// agrees with the door's; a maze-state save reads back as the same tables
// and keeps the header; the maze check stays within the maze and its report
// within its width.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mazefile/maze_check.h"
#include "mazefile/maze_files.h"

namespace {

constexpr size_t kRoomFileLength = (mazefile::kRoomCount + 1) * mazefile::kRoomRecordLength;
constexpr size_t kRoomsLength = mazefile::kRoomCount * mazefile::kRoomRecordLength;

FUZZ_UNTRACED bool SameTables(const mazefile::RoomTable& a, const mazefile::RoomTable& b) {
  return a.NorthRoom == b.NorthRoom && a.SouthRoom == b.SouthRoom && a.EastRoom == b.EastRoom &&
         a.WestRoom == b.WestRoom && a.UpRoom == b.UpRoom && a.DownRoom == b.DownRoom &&
         a.Contents == b.Contents && a.Reserved == b.Reserved && a.StartRoom == b.StartRoom &&
         a.EndRoom == b.EndRoom;
}

FUZZ_UNTRACED bool InRange(int v) {
  return mazefile::IsStoredRoom(v);
}

FUZZ_UNTRACED void CheckTable(const mazefile::RoomTable& t) {
  FUZZ_CHECK(InRange(t.StartRoom) && InRange(t.EndRoom));
  for (int r = 0; r <= mazefile::kRoomCount; ++r) {
    FUZZ_CHECK(InRange(t.NorthRoom[r]) && InRange(t.SouthRoom[r]) && InRange(t.EastRoom[r]) &&
               InRange(t.WestRoom[r]) && InRange(t.UpRoom[r]) && InRange(t.DownRoom[r]));
    FUZZ_CHECK(static_cast<unsigned>(t.Contents[r] + 5) <= 15);  // -5..10
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool pad = (data[0] & 1) != 0;
  size_t list_length = data[1] | (static_cast<size_t>(data[2]) << 8);
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  list_length = std::min(list_length, rest.size());
  std::string_view list = rest.substr(0, list_length);
  // Kept between runs so its buffer is reused rather than allocated anew.
  static std::string rooms;
  rooms.assign(rest.substr(list_length));
  if (pad && rooms.size() < kRoomFileLength) rooms.resize(kRoomFileLength, '\0');

  std::vector<std::string> names = mazefile::DecodeMazeList(list);
  FUZZ_CHECK(names.size() == list.size() / mazefile::kListRecordLength);
  for (const std::string& n : names) FUZZ_CHECK(n.size() == mazefile::kMazeNameLength);

  static mazefile::RoomTable table;
  table.StartRoom = -1;  // a mark a refused file must leave alone
  int dots = 0;
  bool loaded = mazefile::DecodeRoomFile(rooms, table, [&] { ++dots; });
  FUZZ_CHECK(loaded == (rooms.size() >= kRoomFileLength));

  if (!loaded) {
    FUZZ_CHECK(table.StartRoom == -1 && dots == 0);
    FUZZ_CHECK(!mazefile::DecodeStoredMaze("", rooms));
    return 0;
  }
  FUZZ_CHECK(dots == 10);
  CheckTable(table);

  const mazefile::MazeCheck check = mazefile::CheckMaze(table);
  FUZZ_CHECK(check.rooms_reached <= check.rooms_in_use &&
             check.rooms_in_use <= mazefile::kRoomCount);
  FUZZ_CHECK(!check.goal_reached || (check.has_start && check.has_end));
  for (int r : check.unreached) FUZZ_CHECK(mazefile::IsMazeRoom(r));
  for (const std::string& line : mazefile::CheckReport(check, 42)) {
    FUZZ_CHECK(line.size() <= 42);
  }

  // The editor's reader and the save, each on the inputs that ask for it:
  // each goes over the rooms once more, which on every input would more
  // than double the cost of a run.
  if ((data[0] & 2) != 0) {
    std::string name = names.empty() ? std::string(mazefile::kMazeNameLength, ' ') : names[0];
    std::optional<mazefile::StoredMaze> stored = mazefile::DecodeStoredMaze(name, rooms);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(stored->Name == name);
    FUZZ_CHECK(stored->Password.size() == mazefile::kPasswordLength);
    FUZZ_CHECK(SameTables(stored->Rooms, table));
  }

  if ((data[0] & 4) == 0) return 0;
  // Nothing changed since the load, and nobody else saved: the save goes on
  // and keeps every byte the game did not change.
  std::optional<std::string> encoded = mazefile::EncodeMazeState(rooms, table, table);
  FUZZ_CHECK(encoded.has_value());
  const std::string& saved = *encoded;
  FUZZ_CHECK(saved.size() == rooms.size());
  FUZZ_CHECK(saved.compare(kRoomsLength, std::string::npos, rooms, kRoomsLength) == 0);
  // Rooms saved byte for byte as they were read must read back the same;
  // any that changed (a value out of range, now stored as read) are read
  // back to show it.
  if (saved.compare(0, kRoomsLength, rooms, 0, kRoomsLength) != 0) {
    static mazefile::RoomTable again;
    FUZZ_CHECK(mazefile::DecodeRoomFile(saved, again, nullptr));
    FUZZ_CHECK(SameTables(again, table));
  }
  return 0;
}
