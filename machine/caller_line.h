// The caller's line: a serial port, or anything else that carries the
// caller's bytes. The door sees only this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Writes all bytes (blocking until written). A failure throws FileError.
  virtual void Write(std::string_view bytes) = 0;
  // Bytes that can be read without waiting.
  virtual int BytesWaiting() = 0;
  // One byte if one is waiting.
  virtual std::optional<uint8_t> ReadByte() = 0;
  // Carrier detect: on a modem line the DCD line; elsewhere "the other end is
  // still there".
  virtual bool Carrier() = 0;
  // Raises DTR, also after Close(), so the modem keeps the call for the BBS.
  virtual void RaiseDtr() = 0;
  virtual void Close() = 0;
  // A descriptor to poll for input, or -1.
  virtual int PollFd() const = 0;
};

}  // namespace machine
