// The data directory's advisory lock.
#include "machine/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace machine {
namespace {

void Sleep(std::chrono::milliseconds ms) {
  struct timespec t {
    static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1000000L
  };
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::string LockPath(const std::string& dir) {
  return (dir.empty() ? std::string(".") : dir) + "/" + kLockFileName;
}

std::string HeldText(pid_t holder) {
  std::string text = "the data files are held by another node";
  if (holder > 0) text += " (process " + std::to_string(holder) + ")";
  return text + " for too long";
}

// Waits out a fixed time on the steady clock, doing nothing else.
class TimedWait final : public LockWaiter {
 public:
  explicit TimedWait(std::chrono::milliseconds wait)
      : deadline_(std::chrono::steady_clock::now() + wait) {}
  bool KeepWaiting(std::chrono::milliseconds pause) override {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) return false;
    Sleep(std::min(pause,
                   std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now),
                            std::chrono::milliseconds{1})));
    return true;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

LockHeld::LockHeld(const std::string& path, pid_t holder)
    : FileError(err::kPermissionDenied, path + ": " + HeldText(holder)), holder(holder) {}

std::string LockHeld::Reason() const {
  return HeldText(holder);
}

pid_t DataLockHolder(const std::string& dir) {
  struct stat st {};
  if (::stat(LockPath(dir).c_str(), &st) != 0) return 0;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  // A line reads "1: FLOCK  ADVISORY  WRITE 1234 08:02:131084 0 EOF"; one
  // whose second word is "->" is a process waiting for that lock.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(words >> number >> kind) || kind == "->") continue;
    if (!(words >> mode >> access >> pid >> where)) continue;
    if (kind == "FLOCK" && access == "WRITE" && where == device && pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

DataLock::DataLock(const std::string& dir, std::chrono::milliseconds wait) {
  TimedWait waiter(wait);
  Take(dir, waiter);
}

DataLock::DataLock(const std::string& dir, LockWaiter& waiter) {
  Take(dir, waiter);
}

void DataLock::Take(const std::string& dir, LockWaiter& waiter) {
  const std::string path = LockPath(dir);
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
  std::chrono::milliseconds pause{1};
  bool waited = false;
  for (;;) {
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) break;
    int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) ThrowErrno(e, path);
    waited = true;
    if (!waiter.KeepWaiting(pause)) {
      const pid_t holder = DataLockHolder(dir);
      fd_.Reset();
      waiter.Finished();
      throw LockHeld(path, holder);
    }
    pause = std::min(pause * 2, std::chrono::milliseconds{100});
  }
  if (waited) waiter.Finished();
}

}  // namespace machine
