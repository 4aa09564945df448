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

std::string LockPath(const std::string& dir) {
  return (dir.empty() ? std::string(".") : dir) + "/" + kLockFileName;
}

std::string HeldText(pid_t holder) {
  std::string text = "the data files are held by another node";
  if (holder > 0) text += " (process " + std::to_string(holder) + ")";
  return text + " for too long";
}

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

namespace {

// The lock file of `dir`, had or LockHeld thrown: the holder is asked for
// once the wait is over, while the lock file is known to exist.
FileLock TakeDataLock(const std::string& dir, LockWaiter& waiter) {
  const std::string path = LockPath(dir);
  FileLock lock(path, LockFileOpen{}, waiter);
  if (!lock.Held()) throw LockHeld(path, DataLockHolder(dir));
  return lock;
}

}  // namespace

DataLock::DataLock(const std::string& dir, std::chrono::milliseconds wait) {
  TimedWait waiter(wait);
  lock_ = TakeDataLock(dir, waiter);
}

DataLock::DataLock(const std::string& dir, LockWaiter& waiter) : lock_(TakeDataLock(dir, waiter)) {}

}  // namespace machine
