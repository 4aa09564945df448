// Mapping of the system's failures onto error numbers.
#include "machine/errors.h"

#include <cerrno>
#include <cstring>

namespace machine {

// Sorts errno values into the door's coarser error numbers, which ThrowErrno puts into a FileError
// together with the system's own wording. A value not listed, such as ELOOP or EBADF, becomes
// kPathAccess (75).
int ErrorNumberFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return err::kPermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
      return err::kBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EIO:
      return err::kDeviceIo;
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return err::kDeviceUnavailable;
    default:
      return err::kPathAccess;
  }
}

// `e` is a copy, so building the message cannot disturb the number.
void ThrowErrno(int e, const std::string& what) {
  throw FileError(ErrorNumberFromErrno(e), what + ": " + std::strerror(e));
}

}  // namespace machine
