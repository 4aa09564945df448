// Shared by the tests of several folders: a temporary data directory, and
// little-endian fields put together by hand, so fixtures follow the record
// layouts rather than the code under test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

// A fixture owning an empty directory for data files, removed afterwards.
class DataDirTest : public ::testing::Test {
 protected:
  explicit DataDirTest(const std::string& prefix = "vorrel") {
    std::string tmpl =
        (std::filesystem::path(::testing::TempDir()) / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
  }
  ~DataDirTest() override { std::filesystem::remove_all(dir); }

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

// A little-endian int16 at a byte offset, and back.
inline void Le16(std::string& bytes, size_t offset, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  bytes[offset] = static_cast<char>(u & 0xFF);
  bytes[offset + 1] = static_cast<char>(u >> 8);
}
inline int ReadLe16(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                              (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

}  // namespace test_support
