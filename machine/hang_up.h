// The flag a program's SIGHUP/SIGTERM handler sets when the line or the
// terminal has gone: read wherever a wait or a loop must end on it.
#pragma once

#include <csignal>

namespace machine {

// Whether the flag has been set; a null flag (no handler) never is.
inline bool HangUpSignalled(const volatile std::sig_atomic_t* flag) {
  return flag != nullptr && *flag != 0;
}

}  // namespace machine
