// Helpers for the player-file tests: a temporary data directory and player
// records put together by hand from the 88-byte layout, so the tests check
// the codec against the layout rather than against itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/data_dir.h"

namespace player_test {

class PlayerDir : public test_support::DataDirTest {
 protected:
  PlayerDir() : DataDirTest("vorrel-players") {}
};

using test_support::Le16;
using test_support::ReadLe16;

inline void Le32Float(std::string& b, size_t offset, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
inline float ReadLe32Float(const std::string& b, size_t offset) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(b[offset + i]);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void Text(std::string& b, size_t offset, size_t width, const std::string& t) {
  for (size_t i = 0; i < width; ++i) b[offset + i] = i < t.size() ? t[i] : ' ';
}

// Field offsets of a player record.
namespace at {
inline constexpr size_t Name = 0, MazeInPlay = 20, CurrentRoom = 22, Facing = 24, Strength = 26;
inline constexpr size_t Attribute2 = 28, Attribute6 = 36, HitPoints = 38, Level = 40;
inline constexpr size_t Gold = 42, Points = 46, Moves = 50, Kills = 54, LastMessageRead = 58;
inline constexpr size_t WeaponName = 62, ArmourName = 68, HealthRate = 74, LastPlayDate = 76;
inline constexpr size_t PlaysToday = 86;
}  // namespace at

// A stored player: the name, a date and a count, the rest as given.
inline std::string Record(const std::string& name, const std::string& date = "06-14-1991",
                          int plays = 0) {
  std::string b(88, '\0');
  Text(b, at::Name, 20, name);
  Text(b, at::WeaponName, 6, "Dagger");
  Text(b, at::ArmourName, 6, "Leathr");
  Le16(b, at::HealthRate, 20);
  Text(b, at::LastPlayDate, 10, date);
  Le16(b, at::PlaysToday, plays);
  return b;
}

}  // namespace player_test
