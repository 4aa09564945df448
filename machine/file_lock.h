// An advisory lock on a lock file of its own, waited for while another
// process holds it: the one way the programs take a lock file, whichever
// lock it is (the data lock, the league's run lock, the "nodes" folder's).
//
// The lock is an flock() lock on the open lock file: it belongs to that
// open file, goes with the process however it ends, and never passes to a
// program the process starts (the descriptor is close-on-exec). What a
// particular lock waits for and how long is its waiter's business.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "machine/unique_fd.h"

namespace machine {

// How a waiting lock spends the time while another process holds it:
// between two tries it calls KeepWaiting, which waits about `pause` (and may
// do the caller's business meanwhile) and says whether to try again.
// Finished is called once the wait is over, lock had or not, when
// KeepWaiting was called at all.
class LockWaiter {
 public:
  virtual ~LockWaiter() = default;
  virtual bool KeepWaiting(std::chrono::milliseconds pause) = 0;
  virtual void Finished() {}
};

// Waits out a fixed time on the steady clock, doing nothing else; a wait of
// zero tries once.
class TimedWait final : public LockWaiter {
 public:
  explicit TimedWait(std::chrono::milliseconds wait);
  bool KeepWaiting(std::chrono::milliseconds pause) override;

 private:
  std::chrono::steady_clock::time_point deadline_;
};

// Takes flock(LOCK_EX) on the open `fd`, waiting as `waiter` says. A
// blocking flock() cannot be bounded without a signal, so the wait polls:
// the first retries come quickly, since holds are short, and the pause
// grows so that a long wait costs next to nothing. False when the waiter
// gave up; a failure other than the lock being held throws the FileError
// of its errno, naming `path`.
bool WaitForLock(int fd, LockWaiter& waiter, const std::string& path);

// How a lock file is opened.
struct LockFileOpen {
  mode_t mode = 0666;  // for a lock file made here, before the umask
  bool follow_links = true;
  // flock() needs no write access: where the lock file cannot be opened for
  // writing (EACCES), and also on a read-only file system (EROFS) when
  // `read_only_file_system_serves`, it is opened for reading instead.
  bool read_only_serves = true;
  bool read_only_file_system_serves = true;
};

class FileLock {
 public:
  FileLock() = default;
  // Opens the lock file `path`, creating it when missing, and takes its
  // lock, waiting as `waiter` says. Held() says whether it was had; a
  // failure to open or lock the file throws the FileError of its errno.
  FileLock(const std::string& path, const LockFileOpen& how, LockWaiter& waiter);
  // The same, waiting at most `wait`.
  FileLock(const std::string& path, const LockFileOpen& how, std::chrono::milliseconds wait);
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  bool Held() const { return fd_.Valid(); }
  // Closing the only descriptor of the open file releases the lock.
  void Release() { fd_.Reset(); }

 private:
  UniqueFd fd_;
};

}  // namespace machine
