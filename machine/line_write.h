// Writing a whole buffer to a caller's descriptor, which may be full (a slow
// modem, a congested socket) or gone (a hang-up), without ever blocking for
// good: the one write loop of every kind of caller line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace machine {

// One attempt to write: the bytes written, or -1 with errno set.
using WriteAttempt = std::function<ssize_t(const char* data, size_t size)>;

// Writes all of `bytes` through `attempt`, waiting on `fd` for room while it
// is full (EAGAIN), and before every attempt when `poll_first` (a descriptor
// shared with others that may block). Returns false when the other end is
// gone: an errno for which `hung_up` says so, POLLHUP or POLLERR without
// room, or no progress for `stall_ms`. Any other failure throws FileError 57
// naming `name`.
bool WriteWhileConnected(int fd, std::string_view bytes, const WriteAttempt& attempt,
                         bool (*hung_up)(int error), const std::string& name,
                         bool poll_first = false, int stall_ms = 60000);

}  // namespace machine
