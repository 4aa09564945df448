// Reading and writing the maze list "MAZES.DAT" and the room files "<n>.MAZ".
//
// Whatever a file holds, what is read stays inside the tables: a link to a
// room that does not exist reads as a wall, an occupant code that means
// nothing reads as an empty room. Whole files are replaced through a
// temporary file, so a failure leaves the old file as it was.
#include "mazefile/maze_files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "machine/basic_text.h"
#include "machine/data_lock.h"
#include "machine/errors.h"
#include "machine/record_file.h"

namespace mazefile {
namespace {

constexpr int kHeaderRecord = kRoomCount + 1;  // record 430
constexpr size_t kRoomFileLength = kHeaderRecord * kRoomRecordLength;

// Field offsets of a room record.
constexpr size_t kNorth = 0, kSouth = 2, kEast = 4, kWest = 6, kUp = 8, kDown = 10;
constexpr size_t kContents = 12, kReserved = 14;
static_assert(kSouth == kNorth + 2 && kEast == kSouth + 2 && kWest == kEast + 2 &&
              kUp == kWest + 2 && kDown == kUp + 2 && kContents == kDown + 2 &&
              kReserved == kContents + 2 && kReserved + 2 == kRoomRecordLength);
// Field offsets of the header record.
constexpr size_t kStart = 0, kEnd = 2, kKey = 4, kStoredPassword = 6;

constexpr int kLowestContents = -5, kHighestContents = 10;
constexpr int kDotEvery = 40;
constexpr int kHighestKey = 159;
constexpr int kHighestByte = 255;

std::string PathOf(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

// Record r (from 1) of a room file read whole (its length checked first).
std::string_view RecordOf(std::string_view file, int r) {
  return {file.data() + static_cast<size_t>(r - 1) * kRoomRecordLength, kRoomRecordLength};
}

// A room record is two words of four fields, each field two bytes, low
// byte first: north, south, east and west, then up, down, contents and
// reserved. It is read and written a word at a time, not byte by byte:
// every maze is 429 records, read on each load and again on each save.
static_assert(kUp == 8 && kRoomRecordLength == 16);

// A word as the file holds it (low byte first), and back: the same swap.
uint64_t LittleEndian(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return word;
  return __builtin_bswap64(word);
}

uint64_t GetWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return LittleEndian(word);
}

void PutWord(char* at, uint64_t word) {
  word = LittleEndian(word);
  std::memcpy(at, &word, sizeof word);
}

// Field i (0..3) of a word, and a word of four fields.
int16_t FieldOf(uint64_t word, int i) {
  return static_cast<int16_t>(word >> 16 * i);
}

uint64_t WordOf(int16_t a, int16_t b, int16_t c, int16_t d) {
  const auto field = [](int16_t v, int i) { return uint64_t{static_cast<uint16_t>(v)} << 16 * i; };
  return field(a, 0) | field(b, 1) | field(c, 2) | field(d, 3);
}

int Link(int v) {
  return IsStoredRoom(v) ? v : 0;
}

// A whole record: the file's length is checked once before any record is
// decoded.
void DecodeRoom(std::string_view rec, int r, RoomTable& t) {
  const uint64_t ways = GetWord(rec.data()), rest = GetWord(rec.data() + kUp);
  t.NorthRoom[r] = Link(FieldOf(ways, 0));
  t.SouthRoom[r] = Link(FieldOf(ways, 1));
  t.EastRoom[r] = Link(FieldOf(ways, 2));
  t.WestRoom[r] = Link(FieldOf(ways, 3));
  t.UpRoom[r] = Link(FieldOf(rest, 0));
  t.DownRoom[r] = Link(FieldOf(rest, 1));
  int contents = FieldOf(rest, 2);
  bool known = static_cast<unsigned>(contents - kLowestContents) <=
               static_cast<unsigned>(kHighestContents - kLowestContents);
  t.Contents[r] = known ? contents : 0;
  t.Reserved[r] = FieldOf(rest, 3);
}

// A table value as a stored field: clamped to int16, as every other field
// a game writes (a whole number needs no rounding).
int16_t Stored(int v) {
  return static_cast<int16_t>(std::clamp<int>(v, INT16_MIN, INT16_MAX));
}

// The 429 room records of `t`, filled in place in one buffer sized once:
// a room file is built on every save, and growing it record by record
// cost more than the encoding. Reserved is written as `t` holds it, or as
// 0 when `keep_reserved` is false.
std::string RoomRecords(const RoomTable& t, bool keep_reserved) {
  std::string out(kRoomCount * kRoomRecordLength, '\0');
  char* rec = out.data();
  for (int r = 1; r <= kRoomCount; ++r, rec += kRoomRecordLength) {
    PutWord(rec, WordOf(Stored(t.NorthRoom[r]), Stored(t.SouthRoom[r]), Stored(t.EastRoom[r]),
                        Stored(t.WestRoom[r])));
    PutWord(rec + kUp, WordOf(Stored(t.UpRoom[r]), Stored(t.DownRoom[r]), Stored(t.Contents[r]),
                              keep_reserved ? Stored(t.Reserved[r]) : int16_t{0}));
  }
  return out;
}

void DecodeHeader(std::string_view rec, RoomTable& t) {
  t.StartRoom = Link(machine::GetInt16(rec, kStart));
  t.EndRoom = Link(machine::GetInt16(rec, kEnd));
}

// The password as it is compared: upper case, blank-padded to ten.
std::string PaddedPassword(const std::string& password) {
  return machine::PadRight(machine::UpperCase(password), kPasswordLength);
}

std::string ListRecord(const std::string& name) {
  return machine::PadRight(machine::UpperCase(name), kMazeNameLength);
}

// The list with record `number` set to `name`: a record past the last one
// is appended (over a trailing partial record); anything else stays.
std::string ListWith(std::string list, int number, const std::string& name) {
  int count = static_cast<int>(list.size() / kListRecordLength);
  if (number < 1 || number > count + 1) {
    throw std::invalid_argument("maze number " + std::to_string(number) + " is not in the list");
  }
  size_t offset = static_cast<size_t>(number - 1) * kListRecordLength;
  if (number == count + 1) list.resize(offset);
  list.replace(offset, kListRecordLength, ListRecord(name));
  return list;
}

std::string ReadList(const std::string& dir) {
  return machine::ReadWholeFile(PathOf(dir, kMazeListName)).value_or("");
}

}  // namespace

std::vector<std::string> DecodeMazeList(std::string_view list) {
  std::vector<std::string> names;
  for (size_t at = 0; at + kListRecordLength <= list.size(); at += kListRecordLength) {
    names.emplace_back(list.substr(at, kListRecordLength));
  }
  return names;
}

std::vector<std::string> ReadMazeList(const std::string& dir) {
  return DecodeMazeList(ReadList(dir));
}

bool RoomFileComplete(int n, const std::string& dir) {
  if (n < 1) return false;
  machine::RecordFile file =
      machine::RecordFile::ReadOnly(PathOf(dir, RoomFileNameOf(n)), kRoomRecordLength);
  return file.Count() >= kHeaderRecord;
}

void LoadMaze(int n, RoomTable& table, const std::function<void()>& dot, const std::string& dir) {
  std::string path = PathOf(dir, RoomFileNameOf(n));
  // Read, never opened for writing: a missing room file must not be created
  // empty, or the editor would later find a damaged maze under that number.
  std::optional<std::string> file = machine::ReadWholeFile(path);
  if (!file) throw machine::FileError(machine::err::kFileNotFound, path + ": no such room file");
  if (!DecodeRoomFile(*file, table, dot)) {
    throw machine::FileError(machine::err::kPastEnd, path + ": the room file is incomplete");
  }
}

bool DecodeRoomFile(std::string_view file, RoomTable& table, const std::function<void()>& dot) {
  if (file.size() < kRoomFileLength) return false;
  table = RoomTable{};
  for (int r = 1; r <= kRoomCount; ++r) {
    DecodeRoom(RecordOf(file, r), r, table);
    if (r % kDotEvery == 0 && dot) dot();
  }
  DecodeHeader(RecordOf(file, kHeaderRecord), table);
  return true;
}

namespace {

// Whether two tables join the same rooms the same way and share the start
// and the goal: what only the editor changes.
bool SameLayout(const RoomTable& a, const RoomTable& b) {
  return a.NorthRoom == b.NorthRoom && a.SouthRoom == b.SouthRoom && a.EastRoom == b.EastRoom &&
         a.WestRoom == b.WestRoom && a.UpRoom == b.UpRoom && a.DownRoom == b.DownRoom &&
         a.StartRoom == b.StartRoom && a.EndRoom == b.EndRoom;
}

}  // namespace

bool SaveMazeState(const std::string& room_file, const RoomTable& played, const RoomTable& loaded,
                   const std::string& dir) {
  std::string path = PathOf(dir, room_file);
  // Another node's save, or the editor's, would otherwise interleave with
  // this one between the read of the file and the rename.
  machine::DataLock lock(dir);
  std::optional<std::string> old = machine::ReadWholeFile(path);
  if (!old) throw machine::FileError(machine::err::kFileNotFound, path + ": no such room file");
  std::optional<std::string> contents = EncodeMazeState(*old, played, loaded);
  if (!contents) return false;
  machine::ReplaceFile(path, *contents);
  return true;
}

std::optional<std::string> EncodeMazeState(std::string_view old, const RoomTable& played,
                                           const RoomTable& loaded) {
  // Cut short since the game loaded it: not the maze the game played.
  // The file as it stands now, not as the game found it: the editor may
  // have saved a new maze under this number, or another game its state.
  RoomTable now;
  if (!DecodeRoomFile(old, now, nullptr)) return std::nullopt;
  // This game's occupants in another maze's passages would be nonsense.
  if (!SameLayout(now, loaded)) return std::nullopt;
  // Only the rooms this game changed are written, so a change saved
  // meanwhile elsewhere to another room stays.
  for (int r = 1; r <= kRoomCount; ++r) {
    if (played.Contents[r] != loaded.Contents[r]) now.Contents[r] = played.Contents[r];
  }
  std::string contents = RoomRecords(now, true);
  // The header and whatever follows it belong to the editor.
  contents.append(old.substr(contents.size()));
  return contents;
}

int DrawPasswordKey(const std::string& password, machine::Random& random) {
  std::string padded = PaddedPassword(password);
  int highest_code = 0;
  for (char c : padded)
    highest_code = std::max(highest_code, static_cast<int>(static_cast<uint8_t>(c)));
  int kmax = std::min(kHighestKey, kHighestByte - highest_code);
  if (kmax < 1) throw std::invalid_argument("the password holds a character that cannot be stored");
  return random.Between(kmax, 1);
}

int WriteMaze(int number, const std::string& name, const std::string& password,
              const RoomTable& rooms, machine::Random& random, const std::string& dir) {
  // The list is read, changed and replaced in one hold, so a maze saved
  // meanwhile elsewhere is neither lost nor given the same number.
  machine::DataLock lock(dir);
  std::string list = ReadList(dir);
  if (number == 0) number = static_cast<int>(list.size() / kListRecordLength) + 1;
  // Checked before anything is written, so a refused save changes nothing.
  std::string new_list = ListWith(list, number, name);
  int key = DrawPasswordKey(password, random);

  std::string contents = RoomRecords(rooms, false);
  std::string header(kRoomRecordLength, '\0');
  machine::PutInt16(header, kStart, machine::ToInt16(rooms.StartRoom));
  machine::PutInt16(header, kEnd, machine::ToInt16(rooms.EndRoom));
  machine::PutInt16(header, kKey, static_cast<int16_t>(key));
  std::string padded = PaddedPassword(password);
  for (size_t i = 0; i < kPasswordLength; ++i) {
    header[kStoredPassword + i] = static_cast<char>(static_cast<uint8_t>(padded[i]) + key);
  }
  contents += header;

  // The room file first: should the list then fail, the old room file is
  // put back (or the new one removed) before the lock is let go, so a
  // failed save leaves both files as they were.
  const std::string room_path = PathOf(dir, RoomFileNameOf(number));
  const std::optional<std::string> old_rooms = machine::ReadWholeFile(room_path);
  machine::ReplaceFile(room_path, contents);
  try {
    machine::ReplaceFile(PathOf(dir, kMazeListName), new_list);
  } catch (const machine::FileError&) {
    try {
      if (old_rooms) {
        machine::ReplaceFile(room_path, *old_rooms);
      } else {
        std::filesystem::remove(room_path);
      }
    } catch (const std::exception&) {
      // The list's failure is the one to report.
    }
    throw;
  }
  return number;
}

int AppendMazeName(const std::string& name, const std::string& dir) {
  machine::DataLock lock(dir);
  std::string list = ReadList(dir);
  int number = static_cast<int>(list.size() / kListRecordLength) + 1;
  machine::ReplaceFile(PathOf(dir, kMazeListName), ListWith(list, number, name));
  return number;
}

std::optional<StoredMaze> ReadMaze(int n, const std::string& dir) {
  std::vector<std::string> names = ReadMazeList(dir);
  if (n < 1 || n > static_cast<int>(names.size())) return std::nullopt;
  std::optional<std::string> file = machine::ReadWholeFile(PathOf(dir, RoomFileNameOf(n)));
  if (!file) return std::nullopt;
  return DecodeStoredMaze(names[static_cast<size_t>(n - 1)], *file);
}

std::optional<StoredMaze> DecodeStoredMaze(const std::string& name, std::string_view file) {
  StoredMaze maze;
  if (!DecodeRoomFile(file, maze.Rooms, nullptr)) return std::nullopt;
  maze.Name = name;
  std::string_view header = RecordOf(file, kHeaderRecord);
  int key = machine::GetInt16(header, kKey);
  maze.Password.resize(kPasswordLength);
  for (size_t i = 0; i < kPasswordLength; ++i) {
    maze.Password[i] = static_cast<char>(static_cast<uint8_t>(header[kStoredPassword + i]) - key);
  }
  return maze;
}

}  // namespace mazefile
