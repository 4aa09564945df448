// The maze list "MAZES.DAT" and a room file "1.MAZ" of arbitrary bytes, read
// the way the door and the editor read them, from a scratch directory.
//
// Input: one flag byte (bit 0: pad the room file out to its full 430
// records with zeros, so most inputs reach the room decoder), two bytes of
// list length, then the list, then the room file.
//
// Checks: every name is 30 characters; a short room file is refused with
// error 62, a whole one reads with every link, occupant, start and end in
// range, ten progress dots; the editor's reader agrees with the door's; a
// maze-state save reads back as the same tables and keeps the header; the
// maze check stays within the maze and its report within its width.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mazefile/maze_check.h"
#include "mazefile/maze_files.h"
#include "platform/errors.h"
#include "platform/record_file.h"

namespace {

constexpr size_t kRoomFileLength = (mazefile::kRoomCount + 1) * mazefile::kRoomRecordLength;
constexpr size_t kRoomsLength = mazefile::kRoomCount * mazefile::kRoomRecordLength;

// A scratch directory for one input, removed with it: libFuzzer may end a
// run through _Exit, so nothing is left for an exit handler to clear.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = base + "/vorrel-fuzz-maze-XXXXXX";
    FUZZ_CHECK(mkdtemp(path_.data()) != nullptr);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

bool SameTables(const mazefile::RoomTable& a, const mazefile::RoomTable& b) {
  return a.NorthRoom == b.NorthRoom && a.SouthRoom == b.SouthRoom && a.EastRoom == b.EastRoom &&
         a.WestRoom == b.WestRoom && a.UpRoom == b.UpRoom && a.DownRoom == b.DownRoom &&
         a.Contents == b.Contents && a.Reserved == b.Reserved && a.StartRoom == b.StartRoom &&
         a.EndRoom == b.EndRoom;
}

bool InRange(int v) {
  return v >= 0 && v <= mazefile::kRoomCount;
}

void CheckTable(const mazefile::RoomTable& t) {
  FUZZ_CHECK(InRange(t.StartRoom) && InRange(t.EndRoom));
  for (int r = 0; r <= mazefile::kRoomCount; ++r) {
    FUZZ_CHECK(InRange(t.NorthRoom[r]) && InRange(t.SouthRoom[r]) && InRange(t.EastRoom[r]) &&
               InRange(t.WestRoom[r]) && InRange(t.UpRoom[r]) && InRange(t.DownRoom[r]));
    FUZZ_CHECK(t.Contents[r] >= -5 && t.Contents[r] <= 10);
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
  std::string rooms(rest.substr(list_length));
  if (pad && rooms.size() < kRoomFileLength) rooms.resize(kRoomFileLength, '\0');

  ScratchDirectory scratch;
  const std::string& dir = scratch.Path();
  WriteFile(dir + "/MAZES.DAT", list);
  WriteFile(dir + "/1.MAZ", rooms);

  std::vector<std::string> names = mazefile::ReadMazeList(dir);
  FUZZ_CHECK(names.size() == list.size() / mazefile::kListRecordLength);
  for (const std::string& n : names) FUZZ_CHECK(n.size() == mazefile::kMazeNameLength);
  FUZZ_CHECK(mazefile::RoomFileComplete(1, dir) == (rooms.size() >= kRoomFileLength));

  mazefile::RoomTable table;
  int dots = 0;
  bool loaded = false;
  try {
    mazefile::LoadMaze(
        1, table, [&] { ++dots; }, dir);
    loaded = true;
  } catch (const platform::FileError& e) {
    FUZZ_CHECK(e.number == platform::err::kPastEnd);
  }
  FUZZ_CHECK(loaded == (rooms.size() >= kRoomFileLength));

  std::optional<mazefile::StoredMaze> stored = mazefile::ReadMaze(1, dir);
  FUZZ_CHECK(stored.has_value() == (loaded && !names.empty()));
  if (stored) {
    FUZZ_CHECK(stored->Name == names[0]);
    FUZZ_CHECK(stored->Password.size() == mazefile::kPasswordLength);
    FUZZ_CHECK(SameTables(stored->Rooms, table));
  }
  if (!loaded) return 0;
  FUZZ_CHECK(dots == 10);
  CheckTable(table);

  const mazefile::MazeCheck check = mazefile::CheckMaze(table);
  FUZZ_CHECK(check.rooms_reached <= check.rooms_in_use &&
             check.rooms_in_use <= mazefile::kRoomCount);
  FUZZ_CHECK(!check.goal_reached || (check.has_start && check.has_end));
  for (int r : check.unreached) FUZZ_CHECK(r >= 1 && r <= mazefile::kRoomCount);
  for (const std::string& line : mazefile::CheckReport(check, 42)) {
    FUZZ_CHECK(line.size() <= 42);
  }

  // Nothing changed since the load, and nobody else saved: the save goes on
  // and keeps every byte the game did not change.
  FUZZ_CHECK(mazefile::SaveMazeState("1.MAZ", table, table, dir));
  std::optional<std::string> saved = platform::ReadWholeFile(dir + "/1.MAZ");
  FUZZ_CHECK(saved && saved->size() == rooms.size());
  FUZZ_CHECK(saved->compare(kRoomsLength, std::string::npos, rooms, kRoomsLength) == 0);
  mazefile::RoomTable again;
  mazefile::LoadMaze(1, again, nullptr, dir);
  FUZZ_CHECK(SameTables(again, table));
  return 0;
}
