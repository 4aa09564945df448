// The sysop's terminal: shows the Screen and reads the sysop's keys as PC
// key codes. Nothing a caller typed ever reaches the terminal as raw bytes:
// only the Screen's cells are drawn, each CP437 glyph as its Unicode form.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/key.h"
#include "platform/screen.h"

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // True when there is no sysop terminal: the Screen is still kept, nothing
  // is drawn and no keys are read.
  virtual bool Headless() const = 0;
  // Draws what changed on the Screen since the last call.
  virtual void Present(const Screen& screen) = 0;
  // The next key of the sysop's keyboard, without waiting.
  virtual std::optional<Key> PollKey() = 0;
  // A descriptor to poll for keys, or -1.
  virtual int PollFd() const = 0;
  // Hands the terminal back in its normal mode (for a shell) and takes it again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True once the terminal has hung up: no key can come any more.
  virtual bool Gone() const { return false; }
  // Whether the terminal shows at least 80x25.
  virtual bool BigEnough() const { return true; }
};

// The console of the real terminal on standard input and output, through
// ncurses; headless when standard output is not a terminal or `headless`.
std::unique_ptr<Console> MakeTerminalConsole(bool headless);

// A console for tests: keys are scripted, presents are counted.
class FakeConsole final : public Console {
 public:
  bool Headless() const override { return headless; }
  void Present(const Screen& screen) override {
    ++presents;
    if (on_present) on_present(screen);
  }
  std::optional<Key> PollKey() override {
    if (keys.empty()) return std::nullopt;
    Key k = keys.front();
    keys.pop_front();
    return k;
  }
  int PollFd() const override { return -1; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  bool BigEnough() const override { return big_enough; }
  bool Gone() const override { return gone; }

  void Press(Key k) { keys.push_back(k); }
  void Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(Plain(c));
  }

  std::deque<Key> keys;
  bool headless = false;
  bool big_enough = true;
  bool gone = false;
  int presents = 0, suspends = 0, resumes = 0;
  // Sees every screen as it would reach the terminal.
  std::function<void(const Screen&)> on_present;
};

}  // namespace platform
