// The write loop of the caller lines.
#include "machine/line_write.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "machine/errors.h"

namespace machine {

bool WriteWhileConnected(int fd, std::string_view bytes, const WriteAttempt& attempt,
                         bool (*hung_up)(int error), const std::string& name, bool poll_first,
                         int stall_ms) {
  using Clock = std::chrono::steady_clock;
  size_t done = 0;
  auto last_progress = Clock::now();
  bool wait = poll_first;
  while (done < bytes.size()) {
    if (wait) {
      auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress)
              .count();
      // A line that takes no byte for this long is as good as gone: at 300
      // bps a whole kernel buffer drains in seconds.
      if (waited >= stall_ms) return false;
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, static_cast<int>(stall_ms - waited));
      if (r < 0 && errno != EINTR) ThrowErrno(errno, name);
      if (r <= 0) continue;                      // interrupted, or the stall check decides
      if (!(p.revents & POLLOUT)) return false;  // POLLHUP or POLLERR without room
    }
    ssize_t n = attempt(bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = Clock::now();
      wait = poll_first;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait = true;
      continue;
    }
    if (n < 0 && hung_up(errno)) return false;
    if (n == 0) {
      wait = true;
      continue;
    }
    throw FileError(err::kDeviceIo, name + ": " + std::strerror(errno));
  }
  return true;
}

}  // namespace machine
