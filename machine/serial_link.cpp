// The serial line through termios and the modem-control ioctls.
#include "machine/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/errors.h"
#include "machine/line_write.h"
#include "machine/unique_fd.h"

namespace machine {
namespace {

constexpr size_t kBlockSize = 1024;

speed_t SpeedCode(int speed) {
  switch (speed) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    default:
      return B0;
  }
}

class SerialLink final : public CallerLine {
 public:
  SerialLink(std::string name, std::string path, UniqueFd fd, bool modem_lines)
      : name_(std::move(name)),
        path_(std::move(path)),
        fd_(std::move(fd)),
        modem_lines_(modem_lines) {}
  // A lent line is the BBS's open file too: what it set is given back on Close.
  void GiveBackOnClose(const struct termios& settings, int status_flags) {
    lent_settings_ = settings;
    lent_flags_ = status_flags;
  }
  ~SerialLink() override { Close(); }
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void Write(std::string_view bytes) override;
  int BytesWaiting() override;
  std::optional<uint8_t> ReadByte() override;
  bool Carrier() override;
  void RaiseDtr() override;
  void Close() override;
  int PollFd() const override { return lost_ ? -1 : fd_.Get(); }

 private:
  // Reads what the device has into the buffer without waiting.
  void Fill();
  void MarkLost() { lost_ = true; }

  std::string name_, path_;
  UniqueFd fd_;
  bool modem_lines_;
  bool lost_ = false;
  std::optional<struct termios> lent_settings_;
  int lent_flags_ = 0;
  std::string buffer_;
  size_t read_pos_ = 0;
};

void SerialLink::Write(std::string_view bytes) {
  if (!fd_ || lost_) return;
  auto attempt = [this](const char* data, size_t size) { return ::write(fd_.Get(), data, size); };
  // EIO or EPIPE: the caller is gone; the carrier watch ends the session.
  auto hung_up = [](int e) { return e == EIO || e == EPIPE; };
  if (!WriteWhileConnected(fd_.Get(), bytes, attempt, hung_up, name_)) MarkLost();
}

void SerialLink::Fill() {
  if (!fd_ || lost_) return;
  if (read_pos_ == buffer_.size()) {
    buffer_.clear();
    read_pos_ = 0;
  }
  char block[kBlockSize];
  for (;;) {
    ssize_t n = ::read(fd_.Get(), block, sizeof block);
    if (n > 0) {
      buffer_.append(block, static_cast<size_t>(n));
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n == 0) {
      // With VMIN and VTIME at 0 an empty terminal reads 0 bytes, not
      // EAGAIN; only a line that has been hung up also polls POLLHUP.
      pollfd p{fd_.Get(), POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) MarkLost();
      return;
    }
    // EIO (the other end has closed) or any other failure: the caller is gone.
    MarkLost();
    return;
  }
}

int SerialLink::BytesWaiting() {
  int pending = 0;
  if (fd_ && !lost_ && ::ioctl(fd_.Get(), FIONREAD, &pending) != 0) pending = 0;
  return static_cast<int>(buffer_.size() - read_pos_) + pending;
}

std::optional<uint8_t> SerialLink::ReadByte() {
  if (read_pos_ == buffer_.size()) Fill();
  if (read_pos_ == buffer_.size()) return std::nullopt;
  return static_cast<uint8_t>(buffer_[read_pos_++]);
}

bool SerialLink::Carrier() {
  if (!fd_ || lost_) return false;
  if (modem_lines_) {
    int status = 0;
    if (::ioctl(fd_.Get(), TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }
  pollfd p{fd_.Get(), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) MarkLost();
  return !lost_;
}

void SerialLink::RaiseDtr() {
  int dtr = TIOCM_DTR;
  if (fd_) {
    if (modem_lines_) ::ioctl(fd_.Get(), TIOCMBIS, &dtr);
    return;
  }
  // Closed already: open the device for a moment. HUPCL was cleared at
  // open, so closing it again leaves DTR where it is.
  if (path_.empty()) return;
  UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return;
  int status = 0;
  if (::ioctl(fd.Get(), TIOCMGET, &status) == 0) ::ioctl(fd.Get(), TIOCMBIS, &dtr);
}

void SerialLink::Close() {
  if (fd_) {
    // HUPCL is off, so closing keeps the call; DTR goes up first because a
    // descriptor the BBS lent us cannot be reopened by name afterwards.
    if (modem_lines_) {
      int dtr = TIOCM_DTR;
      ::ioctl(fd_.Get(), TIOCMBIS, &dtr);
    }
    if (lent_settings_) {
      // HUPCL stays off: should the door hold the last reference, closing
      // must still leave the call up.
      struct termios t = *lent_settings_;
      t.c_cflag &= ~HUPCL;
      ::tcsetattr(fd_.Get(), TCSANOW, &t);
      ::fcntl(fd_.Get(), F_SETFL, lent_flags_);
    }
    fd_.Reset();
  }
}

}  // namespace

std::string SerialDevicePath(const std::string& port_name) {
  if (!port_name.empty() && port_name[0] == '/') return port_name;
  bool com = port_name.size() > 3 &&
             std::toupper(static_cast<unsigned char>(port_name[0])) == 'C' &&
             std::toupper(static_cast<unsigned char>(port_name[1])) == 'O' &&
             std::toupper(static_cast<unsigned char>(port_name[2])) == 'M' && port_name.size() <= 6;
  for (size_t i = 3; com && i < port_name.size(); ++i) {
    com = std::isdigit(static_cast<unsigned char>(port_name[i])) != 0;
  }
  int number = com ? std::stoi(port_name.substr(3)) : 0;
  if (number < 1) throw FileError(err::kBadFileName, "bad port name: " + port_name);
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<CallerLine> OpenSerialLink(const std::string& port_name, int speed,
                                           bool seven_bits_even_parity) {
  std::string path = SerialDevicePath(port_name);
  speed_t code = SpeedCode(speed);
  if (code == B0)
    throw FileError(err::kBadFileName, port_name + ": no such speed " + std::to_string(speed));
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) ThrowErrno(errno, port_name);
  struct termios t;
  if (::tcgetattr(fd.Get(), &t) != 0) ThrowErrno(errno, port_name);
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | (seven_bits_even_parity ? (CS7 | PARENB) : CS8);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (seven_bits_even_parity) t.c_iflag |= ISTRIP;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  if (::tcsetattr(fd.Get(), TCSANOW, &t) != 0) ThrowErrno(errno, port_name);
  int status = 0;
  bool modem_lines = ::ioctl(fd.Get(), TIOCMGET, &status) == 0;
  if (modem_lines) {
    int dtr = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd.Get(), TIOCMBIS, &dtr);
  }
  return std::make_unique<SerialLink>(port_name, path, std::move(fd), modem_lines);
}

std::unique_ptr<CallerLine> AdoptSerialLine(int fd) {
  const std::string name = "serial descriptor " + std::to_string(fd);
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
    throw FileError(err::kDeviceUnavailable, name + " is not open");
  struct termios t;
  if (::tcgetattr(fd, &t) != 0)
    throw FileError(err::kDeviceUnavailable, name + " is not a serial line");
  const struct termios lent = t;
  const int lent_flags = ::fcntl(fd, F_GETFL);
  // The BBS chose the speed and framing; only the line discipline changes
  // (raw mode would otherwise force 8 data bits without parity).
  const tcflag_t framing = t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB);
  ::cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | framing;
  t.c_cflag &= ~HUPCL;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) ThrowErrno(errno, name);
  ::fcntl(fd, F_SETFL, lent_flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  int status = 0;
  const bool modem_lines = ::ioctl(fd, TIOCMGET, &status) == 0;
  // No path: RaiseDtr after Close has nothing to reopen, and Close raised it.
  auto line = std::make_unique<SerialLink>(name, "", UniqueFd(fd), modem_lines);
  line->GiveBackOnClose(lent, lent_flags);
  return line;
}

}  // namespace machine
