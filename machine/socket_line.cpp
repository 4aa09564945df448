// The caller on a TCP socket: one the BBS handed down (the door speaks
// telnet on it) or one the door connects back to (plain bytes).
//
// An inherited socket shares its open file with the BBS, so its flags are
// left alone: every call is made non-blocking by itself (MSG_DONTWAIT), and
// MSG_NOSIGNAL keeps a hung-up caller from raising SIGPIPE. End of file,
// EPIPE and ECONNRESET are the caller hanging up; the keys that came before
// it are still read.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/caller_links.h"
#include "machine/errors.h"
#include "machine/line_write.h"
#include "machine/telnet.h"
#include "machine/unique_fd.h"

namespace machine {
namespace {

constexpr size_t kBlockSize = 4096;
// Input is read ahead only this far: a caller who types faster than the
// door reads waits in the kernel's buffer, not in ours.
constexpr size_t kReadAhead = 64 * 1024;
constexpr int kConnectTimeoutMs = 10000;

class SocketLine final : public CallerLine {
 public:
  SocketLine(std::string name, UniqueFd fd, bool telnet)
      : name_(std::move(name)), fd_(std::move(fd)) {
    if (telnet) {
      telnet_.emplace();
      SendRaw(telnet_->Greeting());
    }
  }
  ~SocketLine() override { Close(); }
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;

  void Write(std::string_view bytes) override {
    if (telnet_) {
      SendRaw(telnet_->Encode(bytes));
    } else {
      SendRaw(bytes);
    }
  }
  int BytesWaiting() override {
    Fill();
    return static_cast<int>(data_.size() - read_pos_);
  }
  std::optional<uint8_t> ReadByte() override {
    if (read_pos_ == data_.size()) Fill();
    if (read_pos_ == data_.size()) return std::nullopt;
    return static_cast<uint8_t>(data_[read_pos_++]);
  }
  bool Carrier() override {
    if (fd_ && !ended_) {
      pollfd p{fd_.Get(), POLLIN | POLLRDHUP, 0};
      if (::poll(&p, 1, 0) > 0 && p.revents != 0) Fill();
    }
    return fd_ && !dropped_ && !(ended_ && read_pos_ == data_.size());
  }
  void RaiseDtr() override {}  // no modem: the BBS keeps the call itself
  void Close() override { fd_.Reset(); }
  // Once the stream has ended it would poll readable for ever.
  int PollFd() const override { return ended_ || dropped_ ? -1 : fd_.Get(); }

 private:
  void SendRaw(std::string_view bytes);
  // Reads what has come without waiting, through the telnet layer if any.
  void Fill();

  std::string name_;
  UniqueFd fd_;
  std::optional<Telnet> telnet_;
  bool ended_ = false;    // the caller's side of the stream has closed
  bool dropped_ = false;  // the connection is gone both ways
  std::string data_;
  size_t read_pos_ = 0;
};

bool HungUp(int e) {
  return e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ETIMEDOUT || e == ECONNABORTED ||
         e == EHOSTUNREACH || e == ENETUNREACH || e == ENETDOWN;
}

void SocketLine::SendRaw(std::string_view bytes) {
  if (!fd_ || dropped_) return;
  auto attempt = [this](const char* data, size_t size) {
    return ::send(fd_.Get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  // The carrier watch ends the session once the connection is gone.
  if (!WriteWhileConnected(fd_.Get(), bytes, attempt, HungUp, name_)) dropped_ = true;
}

void SocketLine::Fill() {
  if (!fd_ || ended_ || dropped_) return;
  if (read_pos_ == data_.size()) {
    data_.clear();
    read_pos_ = 0;
  }
  char block[kBlockSize];
  std::string replies;
  while (data_.size() - read_pos_ < kReadAhead) {
    ssize_t n = ::recv(fd_.Get(), block, sizeof block, MSG_DONTWAIT);
    if (n > 0) {
      std::string_view got(block, static_cast<size_t>(n));
      if (telnet_) {
        telnet_->Feed(got, data_, replies);
      } else {
        data_.append(got);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file, a reset, or any other failure to read: the caller has gone.
    ended_ = true;
    if (n < 0) dropped_ = true;
    break;
  }
  if (!replies.empty()) SendRaw(replies);
}

// Connects `fd` without waiting longer than the timeout; 0 or an errno.
int ConnectWithin(int fd, const addrinfo& a) {
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, kConnectTimeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return ETIMEDOUT;
  if (r < 0) return errno;
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

}  // namespace

std::unique_ptr<CallerLine> AdoptTelnetSocket(int fd) {
  const std::string name = "socket " + std::to_string(fd);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    throw FileError(err::kDeviceUnavailable, name + ": no open descriptor");
  }
  int type = 0;
  socklen_t len = sizeof type;
  if (!S_ISSOCK(st.st_mode) || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 ||
      type != SOCK_STREAM) {
    throw FileError(err::kDeviceUnavailable, name + ": not a stream socket");
  }
  sockaddr_storage peer{};
  socklen_t peer_len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
    throw FileError(err::kDeviceUnavailable, name + ": not connected");
  }
  // Not to be handed on to the sysop's shell (the flag is the descriptor's
  // own, not the BBS's).
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::make_unique<SocketLine>(name, UniqueFd(fd), true);
}

std::unique_ptr<CallerLine> ConnectSocketLine(const std::string& host, int port) {
  const std::string where = (host.empty() ? "127.0.0.1" : host);
  const std::string name = where + ":" + std::to_string(port);
  if (port < 1 || port > 65535) throw FileError(err::kBadFileName, name + ": no such port");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int r = ::getaddrinfo(where.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (r != 0) throw FileError(err::kDeviceUnavailable, name + ": " + ::gai_strerror(r));
  int last_error = ECONNREFUSED;
  UniqueFd fd;
  for (addrinfo* a = found; a != nullptr && !fd; a = a->ai_next) {
    UniqueFd candidate(
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!candidate) {
      last_error = errno;
      continue;
    }
    last_error = ConnectWithin(candidate.Get(), *a);
    if (last_error == 0) fd = std::move(candidate);
  }
  ::freeaddrinfo(found);
  if (!fd) {
    throw FileError(err::kDeviceUnavailable, name + ": " + std::strerror(last_error));
  }
  // Keys are echoed one at a time; none should wait for the last to be acknowledged.
  int one = 1;
  ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::make_unique<SocketLine>(name, std::move(fd), false);
}

}  // namespace machine
