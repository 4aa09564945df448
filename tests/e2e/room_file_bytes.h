// A room file as the editor writes it, from a test's table of rooms.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "machine/record_file.h"

namespace e2e {

// `rooms[1..429]`: eight 16-bit fields a room (north, south, east, west, up,
// down, contents, reserved); [0] is left out. The header holds `start`,
// `end` and a blank password under key 1.
inline std::string RoomFileBytes(std::span<const std::array<int, 8>> rooms, int start, int end) {
  std::string file;
  for (size_t r = 1; r < rooms.size(); ++r) {
    std::string rec(16, '\0');
    for (int f = 0; f < 8; ++f) machine::PutInt16(rec, 2 * f, static_cast<int16_t>(rooms[r][f]));
    file += rec;
  }
  std::string header(16, '\0');
  machine::PutInt16(header, 0, static_cast<int16_t>(start));
  machine::PutInt16(header, 2, static_cast<int16_t>(end));
  machine::PutInt16(header, 4, 1);
  for (size_t i = 6; i < 16; ++i) header[i] = ' ' + 1;  // a blank password, key 1
  return file + header;
}

}  // namespace e2e
