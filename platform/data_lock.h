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

#include <chrono>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

inline constexpr const char* kLockFileName = "VORREL.LCK";
// Long enough for any node's hold many times over; a node that holds the
// lock longer is stuck, and the waiting one gives up rather than hang.
inline constexpr std::chrono::milliseconds kLockWait{10000};

class DataLock {
 public:
  // Takes the lock of the data directory `dir`, creating the lock file when
  // missing. Waits at most `wait`, then throws FileError 70 (permission
  // denied, as a file held by another user is reported); other failures
  // throw the FileError of their errno.
  explicit DataLock(const std::string& dir, std::chrono::milliseconds wait = kLockWait);
  // Closing the only descriptor of the open file releases the lock.
  ~DataLock() = default;
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  UniqueFd fd_;
};

}  // namespace platform
