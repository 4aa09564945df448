// Reads a pseudo-terminal's master side into `seen` until `text` has shown
// or `limit` has passed; true when it showed.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

}  // namespace test_support
