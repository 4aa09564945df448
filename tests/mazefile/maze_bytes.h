// Helpers for the maze-file tests: a temporary data directory and room-file
// bytes put together by hand from the record layout, so the tests check the
// code against the layout rather than against itself.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace maze_test {

inline constexpr size_t kRecord = 16;
inline constexpr size_t kRoomFileBytes = 430 * 16;  // 6880

class DataDir : public ::testing::Test {
 protected:
  DataDir() {
    std::string tmpl =
        (std::filesystem::path(::testing::TempDir()) / "vorrel-maze-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
  }
  ~DataDir() override { std::filesystem::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  std::filesystem::path dir;
};

// A little-endian int16 at a byte offset.
inline void Le16(std::string& bytes, size_t offset, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  bytes[offset] = static_cast<char>(u & 0xFF);
  bytes[offset + 1] = static_cast<char>(u >> 8);
}
inline int ReadLe16(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                              (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

// Field `slot` (0..7: north, south, east, west, up, down, contents,
// reserved; in the header start, end, key) of record `r` (from 1).
inline size_t At(int r, int slot) {
  return static_cast<size_t>(r - 1) * kRecord + 2 * slot;
}

}  // namespace maze_test
