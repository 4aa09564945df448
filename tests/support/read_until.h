// Reads a pseudo-terminal's master side into `seen` until `text` has shown
// or `limit` has passed; true when it showed. And reads a caller's line until
// `n` bytes have come or a second has passed.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/caller_line.h"

namespace test_support {

inline bool ReadUntil(int master, std::string& seen, const std::string& text,
                      std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

// What the line has for the reader, up to about `n` bytes, waiting at most
// a second for them.
inline std::string ReadLine(machine::CallerLine& line, size_t n) {
  std::string got;
  for (int i = 0; i < 100 && got.size() < n; ++i) {
    if (line.BytesWaiting() == 0) {
      usleep(10000);
      continue;
    }
    while (std::optional<uint8_t> b = line.ReadByte()) got.push_back(static_cast<char>(*b));
  }
  return got;
}

}  // namespace test_support
