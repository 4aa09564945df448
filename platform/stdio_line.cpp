// The caller on the door's own standard input and output: a pseudo-terminal
// the BBS made (it does the telnet or SSH itself), or pipes.
//
// The descriptors' open files are shared with the BBS, so no flags are
// changed on them: input is read only when poll says a read cannot wait.
// A terminal is put in raw mode for the run (a BBS's pseudo-terminal starts
// in line mode with echo on) and given back as it was on Close. End of file
// or EIO on input is the caller hanging up; the keys before it are still read.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/caller_links.h"
#include "platform/errors.h"

namespace platform {
namespace {

constexpr int kIn = 0, kOut = 1;
constexpr size_t kBlockSize = 4096;
constexpr size_t kReadAhead = 64 * 1024;
constexpr int kWriteStallMs = 60000;
// A terminal takes output while less than this is queued in it, so a chunk
// this size after POLLOUT never blocks for long.
constexpr size_t kWriteChunk = 256;

class StdioLink final : public CallerLine {
 public:
  StdioLink() {
    if (::isatty(kIn) && ::tcgetattr(kIn, &saved_) == 0) {
      struct termios raw = saved_;
      ::cfmakeraw(&raw);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      if (::tcsetattr(kIn, TCSANOW, &raw) != 0) ThrowErrno(errno, "standard input");
      raw_ = true;
    }
  }
  ~StdioLink() override { Close(); }
  StdioLink(const StdioLink&) = delete;
  StdioLink& operator=(const StdioLink&) = delete;

  void Write(std::string_view bytes) override;
  int BytesWaiting() override {
    Fill();
    return static_cast<int>(buffer_.size() - read_pos_);
  }
  std::optional<uint8_t> ReadByte() override {
    if (read_pos_ == buffer_.size()) Fill();
    if (read_pos_ == buffer_.size()) return std::nullopt;
    return static_cast<uint8_t>(buffer_[read_pos_++]);
  }
  bool Carrier() override {
    Fill();
    return !closed_ && !dropped_ && !(ended_ && read_pos_ == buffer_.size());
  }
  void RaiseDtr() override {}
  void Close() override {
    RestoreTerminal();
    closed_ = true;
  }
  int PollFd() const override { return closed_ || ended_ || dropped_ ? -1 : kIn; }

 private:
  void Fill();
  void RestoreTerminal() {
    if (raw_) {
      ::tcsetattr(kIn, TCSANOW, &saved_);
      raw_ = false;
    }
  }

  struct termios saved_ {};
  bool raw_ = false;
  bool closed_ = false;
  bool ended_ = false;    // input has come to its end
  bool dropped_ = false;  // output can no longer be written
  std::string buffer_;
  size_t read_pos_ = 0;
};

void StdioLink::Write(std::string_view bytes) {
  size_t done = 0;
  auto last_progress = std::chrono::steady_clock::now();
  while (done < bytes.size() && !closed_ && !dropped_) {
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - last_progress)
                      .count();
    if (waited >= kWriteStallMs) {
      dropped_ = true;
      return;
    }
    pollfd p{kOut, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(kWriteStallMs - waited));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ThrowErrno(errno, "standard output");
    if (r == 0) continue;  // the stall check above decides
    if (!(p.revents & POLLOUT)) {
      // POLLHUP or POLLERR without room: the other end is gone.
      dropped_ = true;
      return;
    }
    size_t chunk = std::min(kWriteChunk, bytes.size() - done);
    ssize_t n = ::write(kOut, bytes.data() + done, chunk);
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0 && (errno == EIO || errno == EPIPE || errno == ECONNRESET)) {
      dropped_ = true;  // the carrier watch ends the session
      return;
    }
    throw FileError(err::kDeviceIo, std::string("standard output: ") + std::strerror(errno));
  }
}

void StdioLink::Fill() {
  if (closed_ || ended_) return;
  if (read_pos_ == buffer_.size()) {
    buffer_.clear();
    read_pos_ = 0;
  }
  char block[kBlockSize];
  while (buffer_.size() - read_pos_ < kReadAhead) {
    pollfd p{kIn, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (p.revents & POLLNVAL) {
      ended_ = true;  // standard input was never open
      return;
    }
    ssize_t n = ::read(kIn, block, sizeof block);
    if (n > 0) {
      buffer_.append(block, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file, EIO from a terminal whose other side has closed, or any
    // other failure to read: the caller has gone.
    ended_ = true;
    return;
  }
}

}  // namespace

std::unique_ptr<CallerLine> StdioLine() {
  return std::make_unique<StdioLink>();
}

}  // namespace platform
