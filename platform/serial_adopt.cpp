// The inherited serial line: like an opened port, but the BBS chose the
// speed and framing, and the descriptor is the BBS's copy as well.
#include "platform/serial_adopt.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace platform {
namespace {

class AdoptedSerialLine final : public CallerLine {
 public:
  AdoptedSerialLine(int fd, bool modem_lines) : fd_(fd), modem_lines_(modem_lines) {}
  ~AdoptedSerialLine() override { Close(); }
  AdoptedSerialLine(const AdoptedSerialLine&) = delete;
  AdoptedSerialLine& operator=(const AdoptedSerialLine&) = delete;

  void Write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size() && fd_ >= 0 && !lost_) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        // A line that takes nothing for a minute is as good as gone.
        if (::poll(&p, 1, 60000) <= 0 || (p.revents & (POLLHUP | POLLERR))) lost_ = true;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno != EIO && errno != EPIPE) {
        throw FileError(err::kDeviceIo, Name() + ": " + std::strerror(errno));
      } else {
        lost_ = true;  // the caller is gone; the carrier watch ends the session
      }
    }
  }
  int BytesWaiting() override {
    int pending = 0;
    if (fd_ < 0 || lost_ || ::ioctl(fd_, FIONREAD, &pending) != 0) pending = 0;
    return pending;
  }
  std::optional<uint8_t> ReadByte() override {
    if (fd_ < 0 || lost_) return std::nullopt;
    uint8_t b = 0;
    for (;;) {
      ssize_t n = ::read(fd_, &b, 1);
      if (n == 1) return b;
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && errno != EAGAIN)) lost_ = true;
      return std::nullopt;
    }
  }
  bool Carrier() override {
    if (fd_ < 0 || lost_) return false;
    if (modem_lines_) {
      int status = 0;
      return ::ioctl(fd_, TIOCMGET, &status) == 0 && (status & TIOCM_CAR) != 0;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) lost_ = true;
    return !lost_;
  }
  void RaiseDtr() override {
    int dtr = TIOCM_DTR;
    if (fd_ >= 0 && modem_lines_) ::ioctl(fd_, TIOCMBIS, &dtr);
  }
  void Close() override {
    if (fd_ < 0) return;
    // HUPCL is off, so the BBS keeps the call; DTR goes up before we let go
    // because the descriptor cannot be reopened by name afterwards.
    RaiseDtr();
    ::close(fd_);
    fd_ = -1;
  }
  int PollFd() const override { return lost_ ? -1 : fd_; }

 private:
  std::string Name() const { return "serial descriptor " + std::to_string(fd_); }

  int fd_;
  bool modem_lines_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<CallerLine> AdoptSerialLine(int fd) {
  const std::string name = "serial descriptor " + std::to_string(fd);
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
    throw FileError(err::kDeviceUnavailable, name + " is not open");
  struct termios t;
  if (::tcgetattr(fd, &t) != 0)
    throw FileError(err::kDeviceUnavailable, name + " is not a serial line");
  ::cfmakeraw(&t);
  t.c_cflag &= ~HUPCL;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) ThrowErrno(errno, name);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  int status = 0;
  const bool modem_lines = ::ioctl(fd, TIOCMGET, &status) == 0;
  return std::make_unique<AdoptedSerialLine>(fd, modem_lines);
}

}  // namespace platform
