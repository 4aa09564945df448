// The lock that lets several nodes of a multi-node BBS share one data
// directory: an advisory lock on a file of its own, "VORREL.LCK", held
// around every read-modify-write of the player, message and maze files.
//
// The lock sits on a file nobody rewrites: a lock on a data file itself
// would be lost whenever that file is replaced through a rename. It is an
// flock() lock, so it belongs to the open file, goes with the process when
// a node dies or is killed, and never passes to the shell the sysop starts.
// Holds are short (a few reads and one write); nothing waits for a caller's
// key while holding it. Holds do not nest: a second DataLock on the same
// directory in one process would wait for the first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "machine/errors.h"
#include "machine/file_lock.h"

namespace machine {

inline constexpr const char* kLockFileName = "VORREL.LCK";
// Long enough for any node's hold many times over; a node that holds the
// lock longer is stuck, and the waiting one gives up rather than hang.
inline constexpr std::chrono::milliseconds kLockWait{10000};

// The data lock stayed with another process past the wait. Error 70, as a
// file held by another user has always been reported; `holder` is that
// process when the system can tell (0 when it cannot).
class LockHeld : public FileError {
 public:
  LockHeld(const std::string& path, pid_t holder);
  pid_t holder;
  // What is wrong, for the sysop: "the data files are held by another node
  // (process N) for too long".
  std::string Reason() const;
};

// The process that holds the data lock of `dir` now, as /proc/locks shows
// it; 0 when nobody does or it cannot be told.
pid_t DataLockHolder(const std::string& dir);

class DataLock {
 public:
  // Takes the lock of the data directory `dir`, creating the lock file when
  // missing. Waits at most `wait`, then throws LockHeld; other failures
  // throw the FileError of their errno.
  explicit DataLock(const std::string& dir, std::chrono::milliseconds wait = kLockWait);
  // The same, waiting as long as `waiter` says.
  DataLock(const std::string& dir, LockWaiter& waiter);
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  FileLock lock_;
};

}  // namespace machine
