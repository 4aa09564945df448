// A console for tests: keys are scripted, presents are counted.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "term/console.h"
#include "term/key.h"
#include "term/screen.h"

namespace test_support {

// The next scripted key, if any.
inline std::optional<term::Key> TakeKey(std::deque<term::Key>& keys) {
  if (keys.empty()) return std::nullopt;
  term::Key k = keys.front();
  keys.pop_front();
  return k;
}

// A second sysop keyboard of scripted keys, as an attached terminal would be.
struct FakeKeyboard final : term::SysopKeyboard {
  std::optional<term::Key> PollKey() override { return TakeKey(keys); }
  int PollFd() const override { return -1; }
  bool Gone() const override { return gone; }
  std::deque<term::Key> keys;
  bool gone = false;
};

// Thrown by a FakeConsole asked for a key once its script has run out, when
// it is told to: a run under test ends where it would wait for a key that
// no script will give.
struct KeysRanOut {};

class FakeConsole final : public term::Console {
 public:
  bool Headless() const override { return headless || gone; }
  bool Gone() const override { return gone; }
  void Present(const term::Screen& screen) override {
    ++presents;
    if (on_present) on_present(screen);
  }
  std::optional<term::Key> PollKey() override {
    if (keys.empty() && end_when_keys_run_out) throw KeysRanOut{};
    return TakeKey(keys);
  }
  int PollFd() const override { return -1; }
  void Suspend(const term::Screen&) override { ++suspends; }
  void Resume() override { ++resumes; }
  bool BigEnough() const override { return big_enough; }

  void Press(term::Key k) { keys.push_back(k); }
  void Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(term::Plain(c));
  }

  std::deque<term::Key> keys;
  bool headless = false;
  bool gone = false;  // the terminal has hung up
  bool big_enough = true;
  bool end_when_keys_run_out = false;  // PollKey throws KeysRanOut then
  int presents = 0, suspends = 0, resumes = 0;
  // Sees every screen as it would reach the terminal.
  std::function<void(const term::Screen&)> on_present;
};

}  // namespace test_support
