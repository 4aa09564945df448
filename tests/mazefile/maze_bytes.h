// Helpers for the maze-file tests: a temporary data directory and room-file
// bytes put together by hand from the record layout, so the tests check the
// code against the layout rather than against itself.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/data_dir.h"

namespace maze_test {

inline constexpr size_t kRecord = 16;
inline constexpr size_t kRoomFileBytes = 430 * 16;  // 6880

class DataDir : public test_support::DataDirTest {
 protected:
  DataDir() : DataDirTest("vorrel-maze") {}
};

using test_support::Le16;
using test_support::ReadLe16;

// Field `slot` (0..7: north, south, east, west, up, down, contents,
// reserved; in the header start, end, key) of record `r` (from 1).
inline size_t At(int r, int slot) {
  return static_cast<size_t>(r - 1) * kRecord + 2 * slot;
}

}  // namespace maze_test
