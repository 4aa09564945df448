// The maze list "MAZES.DAT" and the room files "<n>.MAZ", shared by the
// door and the editor, and RoomTable, the maze in memory.
//
// MAZES.DAT: 30-byte records, the upper-case name of maze n in record n.
// n.MAZ: 430 records of eight int16 fields; records 1..429 are the rooms
// (north, south, east, west, up, down, contents, reserved), record 430 the
// header (start, end, password key, ten shifted password bytes).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/random.h"
#include "mazefile/room_table.h"

namespace mazefile {

inline constexpr size_t kMazeNameLength = 30;
inline constexpr size_t kPasswordLength = 10;
inline constexpr size_t kListRecordLength = 30;
inline constexpr size_t kRoomRecordLength = 16;
inline constexpr const char* kMazeListName = "MAZES.DAT";

// Names of every listed maze, record order (30 characters as stored).
std::vector<std::string> ReadMazeList(const std::string& dir = ".");
// "3.MAZ" for maze 3.
std::string RoomFileNameOf(int n);
// A listed maze that can be played: its room file exists and holds all 430 records.
bool RoomFileComplete(int n, const std::string& dir = ".");

// Reads the room file of maze n into `table`. `dot` is called after rooms
// 40, 80, ..., 400 (ten times). Links outside 0..429 read as walls, contents
// outside -5..10 as empty, a start or end outside 0..429 as 0. A missing
// room file throws FileError 53, a short one 62; neither is created.
void LoadMaze(int n, RoomTable& table, const std::function<void()>& dot,
              const std::string& dir = ".");

// Writes back the occupants of the rooms whose Contents `played` changed
// from `loaded` (the table as the game loaded it) into `room_file`, keeping
// every other byte, record 430 and anything after it included, through a
// temporary file and a rename. Returns false, writing nothing, when the
// file is cut short or its passages, start or goal are no longer those of
// `loaded`: the editor has saved another maze under that number since. A
// room file that has gone throws FileError 53 and is not created. The
// question before it belongs to the game.
bool SaveMazeState(const std::string& room_file, const RoomTable& played, const RoomTable& loaded,
                   const std::string& dir = ".");

// What the editor writes and reads back.
struct StoredMaze {
  std::string Name;      // 30 characters
  std::string Password;  // 10 characters, unshifted
  RoomTable Rooms;       // Reserved all 0 when written by the editor
};

// The readers and the save above, on bytes already read: the names in a
// list's whole records; a room file's tables (false, and `table` left as it
// was, when it is short of 430 records); the bytes a save writes over
// `old` (nothing when `old` is short or no longer has the layout of
// `loaded`); maze `name` as the editor reads it back from its room file.
std::vector<std::string> DecodeMazeList(std::string_view list);
bool DecodeRoomFile(std::string_view file, RoomTable& table, const std::function<void()>& dot);
std::optional<std::string> EncodeMazeState(std::string_view old, const RoomTable& played,
                                           const RoomTable& loaded);
std::optional<StoredMaze> DecodeStoredMaze(const std::string& name, std::string_view file);

// Draws the password key: INT(RND * kmax) + 1 with kmax = 159, or less when
// an upper-cased, blank-padded password byte would otherwise pass 255.
// Throws std::invalid_argument when no key fits (a byte of 255).
int DrawPasswordKey(const std::string& password, machine::Random& random);

// Writes list record `number` (appends when number = count + 1) and the whole
// room file of that number. `number` 0 means a new maze: count + 1. Returns
// the number written. The room file and the list are each replaced whole,
// the room file first, so a failure leaves both as they were or only a
// complete new room file. A number past count + 1 or a password no key fits
// throws std::invalid_argument before anything is written.
int WriteMaze(int number, const std::string& name, const std::string& password,
              const RoomTable& rooms, machine::Random& random, const std::string& dir = ".");
// Appends a name to the list without any room file; returns its number.
int AppendMazeName(const std::string& name, const std::string& dir = ".");
// Reads maze n: its name, rooms, start and end, and the password unshifted.
// std::nullopt when the maze is not listed or its room file is missing or short.
std::optional<StoredMaze> ReadMaze(int n, const std::string& dir = ".");

}  // namespace mazefile
