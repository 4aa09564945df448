// A console for tests: keys are scripted, presents are counted.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "platform/key.h"
#include "platform/screen.h"

namespace test_support {

// The next scripted key, if any.
inline std::optional<platform::Key> TakeKey(std::deque<platform::Key>& keys) {
  if (keys.empty()) return std::nullopt;
  platform::Key k = keys.front();
  keys.pop_front();
  return k;
}

// A second sysop keyboard of scripted keys, as an attached terminal would be.
struct FakeKeyboard final : platform::SysopKeyboard {
  std::optional<platform::Key> PollKey() override { return TakeKey(keys); }
  int PollFd() const override { return -1; }
  bool Gone() const override { return gone; }
  std::deque<platform::Key> keys;
  bool gone = false;
};

class FakeConsole final : public platform::Console {
 public:
  bool Headless() const override { return headless || gone; }
  bool Gone() const override { return gone; }
  void Present(const platform::Screen& screen) override {
    ++presents;
    if (on_present) on_present(screen);
  }
  std::optional<platform::Key> PollKey() override { return TakeKey(keys); }
  int PollFd() const override { return -1; }
  void Suspend(const platform::Screen&) override { ++suspends; }
  void Resume() override { ++resumes; }
  bool BigEnough() const override { return big_enough; }

  void Press(platform::Key k) { keys.push_back(k); }
  void Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(platform::Plain(c));
  }

  std::deque<platform::Key> keys;
  bool headless = false;
  bool gone = false;  // the terminal has hung up
  bool big_enough = true;
  int presents = 0, suspends = 0, resumes = 0;
  // Sees every screen as it would reach the terminal.
  std::function<void(const platform::Screen&)> on_present;
};

}  // namespace test_support
