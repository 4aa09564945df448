// The data directory's advisory lock.
#include "platform/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"

namespace platform {
namespace {

void Sleep(std::chrono::milliseconds ms) {
  struct timespec t {
    static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1000000L
  };
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

DataLock::DataLock(const std::string& dir, std::chrono::milliseconds wait) {
  const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + kLockFileName;
  fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  // flock() needs no write access: a lock file the sysop has made read-only,
  // or one in a directory that is, serves as well.
  if (!fd_ && (errno == EACCES || errno == EROFS)) {
    const int create_error = errno;
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // No lock file, and none may be made: what stops the door is the
    // directory's permission, not a missing file.
    if (!fd_ && errno == ENOENT) errno = create_error;
  }
  if (!fd_) ThrowErrno(errno, path);

  // A blocking flock() cannot be bounded without a signal, so the wait
  // polls: the first retries come quickly, since holds are short, and the
  // pause grows so that a long wait costs next to nothing.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return;
    int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) ThrowErrno(e, path);
    Clock::time_point now = Clock::now();
    if (now >= deadline) {
      throw FileError(err::kPermissionDenied,
                      path + ": the data files are held by another node for too long");
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    Sleep(std::min(pause, std::max(left, std::chrono::milliseconds{1})));
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
}

}  // namespace platform
