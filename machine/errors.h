// Failures of file and device operations, as the door's error trap numbers
// them (53 file not found, 64 bad file name, 70 permission denied, ...).
#pragma once

#include <stdexcept>
#include <string>

namespace machine {

// Error numbers with a meaning of their own.
namespace err {
inline constexpr int kBadSpeedCode = 39;
inline constexpr int kInternalError = 51;  // a fault of the program, no file or device failure
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPastEnd = 62;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

class FileError : public std::runtime_error {
 public:
  FileError(int number, const std::string& what, int location = -1)
      : std::runtime_error(what), number(number), location(location) {}
  int number;
  int location;  // -1: the trap uses the session's current location
};

// Maps an errno value onto an error number.
int ErrorNumberFromErrno(int e);

// Throws FileError for errno `e` about `what` (a file or device name).
[[noreturn]] void ThrowErrno(int e, const std::string& what);

}  // namespace machine
