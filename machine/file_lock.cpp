// Lock files and the wait for them.
#include "machine/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "machine/errors.h"

namespace machine {
namespace {

// Opens a lock file and polls flock() on it until the lock is had or the waiter gives up. FileLock
// opens the descriptor, WaitForLock makes the tries and lengthens the pause, and the waiter spends
// that pause and decides on another try, TimedWait by a steady-clock deadline. Giving up closes
// the descriptor, which is how Held() comes to be false.
void Sleep(std::chrono::milliseconds ms) {
  struct timespec t {
    static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1000000L
  };
  // nanosleep leaves the unslept time in `t`, so a signal resumes the rest instead of starting
  // over.
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

TimedWait::TimedWait(std::chrono::milliseconds wait)
    : deadline_(std::chrono::steady_clock::now() + wait) {}

bool TimedWait::KeepWaiting(std::chrono::milliseconds pause) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) return false;
  // With 40 ms left, a pause of 64 sleeps 40. Less than a millisecond left truncates to 0, so the
  // floor of 1 keeps the loop from spinning.
  Sleep(std::min(pause,
                 std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now),
                          std::chrono::milliseconds{1})));
  return true;
}

bool WaitForLock(int fd, LockWaiter& waiter, const std::string& path) {
  std::chrono::milliseconds pause{1};
  bool waited = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) ThrowErrno(e, path);
    waited = true;
    if (!waiter.KeepWaiting(pause)) {
      waiter.Finished();
      return false;
    }
    // Pauses run 1, 2, 4 and so on to 64, then stay at 100 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds{100});
  }
  if (waited) waiter.Finished();
  return true;
}

FileLock::FileLock(const std::string& path, const LockFileOpen& how, LockWaiter& waiter) {
  const int follow = how.follow_links ? 0 : O_NOFOLLOW;
  fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | follow, how.mode));
  if (!fd_ && how.read_only_serves &&
      (errno == EACCES || (errno == EROFS && how.read_only_file_system_serves))) {
    // Saved because the second open overwrites errno.
    const int create_error = errno;
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | follow));
    // No lock file, and none may be made: what stops the lock is the
    // directory's permission, not a missing file.
    if (!fd_ && errno == ENOENT) errno = create_error;
  }
  if (!fd_) ThrowErrno(errno, path);
  if (!WaitForLock(fd_.Get(), waiter, path)) fd_.Reset();
}

FileLock::FileLock(const std::string& path, const LockFileOpen& how,
                   std::chrono::milliseconds wait) {
  TimedWait waiter(wait);
  *this = FileLock(path, how, waiter);
}

}  // namespace machine
