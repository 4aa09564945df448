// The per-player session locks.
#include "machine/session_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "machine/data_lock.h"
#include "machine/errors.h"

namespace machine {
namespace {

struct flock RecordRange(short type, int record) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = record;
  range.l_len = 1;
  return range;
}

}  // namespace

SessionLock::SessionLock(const std::string& dir) {
  const std::string in = dir.empty() ? std::string(".") : dir;
  const std::string path = in + "/" + kSessionLockFileName;
  fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd_ && (errno == EACCES || errno == EROFS)) {
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_ && errno == ENOENT) {
      fd_.Reset(::open((in + "/" + kLockFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    }
  }
  if (!fd_) ThrowErrno(errno, path);
}

bool SessionLock::Take(int record) {
  if (!fd_ || record < 1) return false;
  if (record_ != 0 && record_ != record) {
    struct flock off = RecordRange(F_UNLCK, record_);
    (void)::fcntl(fd_.Get(), F_OFD_SETLK, &off);
    record_ = 0;
  }
  if (HeldElsewhere(record)) return false;
  struct flock range = RecordRange(F_RDLCK, record);
  while (::fcntl(fd_.Get(), F_OFD_SETLK, &range) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    ThrowErrno(errno, kSessionLockFileName);
  }
  record_ = record;
  return true;
}

bool SessionLock::HeldElsewhere(int record) const {
  if (!fd_ || record < 1) return false;
  // Asked as for a write lock, which any other session's lock of the record
  // stands in the way of; this session's own never shows through its own
  // descriptor.
  struct flock range = RecordRange(F_WRLCK, record);
  if (::fcntl(fd_.Get(), F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

}  // namespace machine
