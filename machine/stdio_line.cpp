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
#include <cstring>
#include <optional>

#include "machine/caller_links.h"
#include "machine/errors.h"
#include "machine/line_write.h"

namespace machine {
namespace {

constexpr int kIn = 0, kOut = 1;
constexpr size_t kBlockSize = 4096;
constexpr size_t kReadAhead = 64 * 1024;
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
  if (closed_ || dropped_) return;
  // Standard output is the BBS's too, so it stays blocking: wait for room
  // first, then write no more than a terminal takes at once.
  auto attempt = [](const char* data, size_t size) {
    return ::write(kOut, data, std::min(kWriteChunk, size));
  };
  // EIO, EPIPE or ECONNRESET: the caller is gone; the carrier watch ends the session.
  auto hung_up = [](int e) { return e == EIO || e == EPIPE || e == ECONNRESET; };
  if (!WriteWhileConnected(kOut, bytes, attempt, hung_up, "standard output", /*poll_first=*/true))
    dropped_ = true;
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

}  // namespace machine
