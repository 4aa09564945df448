// The caller for tests: input is scripted, output is collected.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machine/caller_line.h"

namespace test_support {

class FakeLine final : public machine::CallerLine {
 public:
  void Write(std::string_view bytes) override {
    sent.append(bytes);
    ++writes;
  }
  int BytesWaiting() override { return static_cast<int>(input.size() - read_pos); }
  std::optional<uint8_t> ReadByte() override {
    if (read_pos >= input.size()) {
      if (hang_up_when_empty) carrier = false;
      return std::nullopt;
    }
    if (on_read) on_read(read_pos);
    return static_cast<uint8_t>(input[read_pos++]);
  }
  bool Carrier() override { return carrier; }
  void RaiseDtr() override { dtr_raised = true; }
  void Close() override { closed = true; }
  int PollFd() const override { return -1; }
  void Type(std::string_view bytes) { input.append(bytes); }
  // Everything sent since the last call.
  std::string TakeSent() {
    std::string s = sent.substr(taken);
    taken = sent.size();
    return s;
  }

  std::string input;
  size_t read_pos = 0;
  std::string sent;
  size_t taken = 0;
  int writes = 0;
  bool carrier = true;
  bool hang_up_when_empty = false;
  bool dtr_raised = false;
  bool closed = false;
  // Called with each byte's position in `input` as it is read: what happens
  // elsewhere while the door waits for that key.
  std::function<void(size_t)> on_read;
};

}  // namespace test_support
