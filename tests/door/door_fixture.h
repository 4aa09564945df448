// A door session on fakes: a scripted caller, a scripted sysop keyboard, a
// hand-advanced clock, run in a temporary directory of its own. The timed
// line and console release their input only once the clock reaches a set
// moment, which is how a test makes a caller answer "after 4:59".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "door/session.h"
#include "door/session_end.h"
#include "door/start_up.h"
#include "door/terminal.h"
#include "machine/caller_line.h"
#include "term/console.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"

namespace door_test {

// Bytes or keys that become available at a clock time.
template <class T>
struct Timed {
  int64_t at;
  T item;
};

class TimedLine final : public machine::CallerLine {
 public:
  explicit TimedLine(const machine::Clock& clock) : clock_(clock) {}
  void Write(std::string_view bytes) override {
    sent.append(bytes);
    ++writes;
  }
  int BytesWaiting() override {
    Release();
    return static_cast<int>(ready_.size());
  }
  std::optional<uint8_t> ReadByte() override {
    Release();
    if (ready_.empty()) return std::nullopt;
    uint8_t b = static_cast<uint8_t>(ready_.front());
    ready_.erase(0, 1);
    return b;
  }
  bool Carrier() override { return carrier; }
  void RaiseDtr() override { dtr_raised = true; }
  void Close() override { closed = true; }
  int PollFd() const override { return -1; }

  // Bytes the caller sends once the clock reaches `at` (seconds since the epoch).
  void TypeAt(int64_t at, std::string bytes) { pending_.push_back({at, std::move(bytes)}); }
  void Type(std::string bytes) { TypeAt(clock_.Now(), std::move(bytes)); }

  std::string sent;
  int writes = 0;
  bool carrier = true;
  bool dtr_raised = false;
  bool closed = false;

 private:
  void Release() {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->at <= clock_.Now()) {
        ready_ += it->item;
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  const machine::Clock& clock_;
  std::vector<Timed<std::string>> pending_;
  std::string ready_;
};

class TimedConsole final : public term::Console {
 public:
  explicit TimedConsole(const machine::Clock& clock) : clock_(clock) {}
  bool Headless() const override { return headless || Gone(); }
  bool Gone() const override { return gone || (gone_at && clock_.Now() >= *gone_at); }
  void Present(const term::Screen&) override { ++presents; }
  std::optional<term::Key> PollKey() override {
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
      if (it->at <= clock_.Now()) {
        term::Key k = it->item;
        keys_.erase(it);
        return k;
      }
    }
    return std::nullopt;
  }
  int PollFd() const override { return -1; }
  void Suspend(const term::Screen&) override { ++suspends; }
  void Resume() override { ++resumes; }

  void PressAt(int64_t at, term::Key k) { keys_.push_back({at, k}); }
  void Press(term::Key k) { PressAt(clock_.Now(), k); }
  void Type(std::string_view text) {
    for (unsigned char c : text) Press(term::Plain(c));
  }

  bool headless = false;
  bool gone = false;               // the sysop's terminal has hung up
  std::optional<int64_t> gone_at;  // ... or will, at this clock time
  int presents = 0, suspends = 0, resumes = 0;

 private:
  const machine::Clock& clock_;
  std::vector<Timed<term::Key>> keys_;
};

class DoorTest : public ::testing::Test, protected test_support::FakeMachine<TimedConsole> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/door_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
  }

  // Starts over for the next case of a table: a new session, screen and
  // directory, the same fakes.
  void Fresh() {
    TearDown();
    SetUp();
    Renew();
    line = nullptr;
    taken_ = 0;
  }

  // A remote caller in colour (or plain) mode, with the hot keys live.
  TimedLine& Remote(bool colour = true) {
    auto l = std::make_unique<TimedLine>(clock);
    line = l.get();
    taken_ = 0;
    s.line = std::move(l);
    s.PortOpen = true;
    s.start.LocalMode = false;
    s.caller.SendLineFeed = true;
    s.start.BbsName = "MyBBS";
    s.PlayerName = "JOE CALLER";
    s.start.ConnectSpeed = "2400";
    if (colour) {
      door::SetColourMode(s);
    } else {
      door::SetPlainMode(s);
    }
    s.sysop.HotKeysOn = true;
    return *line;
  }

  // The moment `d` from now on the session's clock.
  door::Moment FromNow(std::chrono::seconds d) const { return door::Now(clock) + d; }
  // The minutes-left figure on the status line, as the sysop sees it.
  std::string StatusMinutes() const { return ScreenText(24, 76, 4); }

  // Everything sent to the caller since the last call.
  std::string Sent() {
    std::string out = line->sent.substr(taken_);
    taken_ = line->sent.size();
    return out;
  }

  // Runs f and reports whether it ended the session.
  static bool Ends(const std::function<void()>& f) {
    try {
      f();
    } catch (const door::SessionOver& over) {
      EXPECT_EQ(over.status, 0);
      return true;
    }
    return false;
  }

  // Row `row` of the local screen from `column`, `width` characters.
  std::string ScreenText(int row, int column, int width) const {
    std::string out;
    for (int c = column; c < column + width; ++c)
      out.push_back(static_cast<char>(screen.CharAt(row, c)));
    return out;
  }
  bool ScreenHas(const std::string& text) const {
    return screen.Dump().find(text) != std::string::npos;
  }

  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TimedLine* line = nullptr;
  std::filesystem::path dir, old_dir;

 private:
  size_t taken_ = 0;
};

inline const std::string kEsc = "\x1b";

}  // namespace door_test
