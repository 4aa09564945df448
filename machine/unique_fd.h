// A file descriptor that closes itself once, when its owner lets go of it.
//
// Move-only: a moved-from UniqueFd holds nothing and closes nothing, so a
// descriptor handed on (to a line object, say) is closed by its last owner
// only. Release() gives the number up without closing it, for a descriptor
// that must outlive its owner.
#pragma once

#include <unistd.h>

#include <utility>

namespace machine {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }

  int Release() { return std::exchange(fd_, -1); }
  // Closes what is held (if anything) and holds `fd` instead.
  void Reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }
  // Closes now and says whether close() succeeded: on some file systems a
  // failed write is only reported there. An empty UniqueFd closes fine.
  bool Close() { return fd_ < 0 || ::close(Release()) == 0; }

 private:
  int fd_ = -1;
};

}  // namespace machine
