// Which players are in a session now, on any node: a lock per player
// record on a file of its own, "VORREL.SES" in the data directory, byte n
// standing for record n.
//
// The locks are open-file-description locks (F_OFD_SETLK): they belong to
// the one descriptor that took them, so no other close() in the process
// drops them (as it would a classic POSIX record lock), and they go with
// the process when a node ends in any way, SIGKILL included. They are read
// locks, taken under the data lock after a look for anyone else's: so they
// need only read access, and a read-only data directory serves too. They
// are kept off the data lock's file where they can be: where flock() is
// emulated with record locks (as on NFS) the two would get in each other's
// way. Only a directory where "VORREL.SES" cannot be made falls back on
// "VORREL.LCK".
#pragma once

#include <string>

#include "machine/unique_fd.h"

namespace machine {

inline constexpr const char* kSessionLockFileName = "VORREL.SES";

class SessionLock {
 public:
  SessionLock() = default;
  // Opens "VORREL.SES" in `dir` (created empty when missing); a failure
  // throws the FileError of its errno.
  explicit SessionLock(const std::string& dir);
  // Takes the lock of record n for this session; false when another
  // session holds it. A lock taken before is given up first. Run under
  // the data lock, which makes the look and the take one step.
  bool Take(int record);
  // Whether a session other than this one holds the lock of record n.
  bool HeldElsewhere(int record) const;

 private:
  UniqueFd fd_;
  int record_ = 0;
};

}  // namespace machine
