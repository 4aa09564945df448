// Helpers for the maze-file tests: a temporary data directory and room-file
// bytes put together by hand from the record layout, so the tests check the
// code against the layout rather than against itself.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/data_dir.h"
#include "tests/support/room_file.h"

namespace maze_test {

inline constexpr size_t kRoomFileBytes = test_support::kRoomFileLength;  // 6880

class DataDir : public test_support::DataDirTest {
 protected:
  DataDir() : DataDirTest("vorrel-maze") {}
};

using test_support::Le16;
using test_support::ReadLe16;

// Field `slot` (0..7: north, south, east, west, up, down, contents,
// reserved; in the header start, end, key) of record `r` (from 1).
constexpr size_t At(int r, int slot) {
  return test_support::RoomFieldAt(r, slot);
}

}  // namespace maze_test
