// A clock for tests: starts at a set local date and time and moves only when
// advanced, or when something waits on it (a wait advances it by its timeout
// unless an fd is ready). Now() runs with it, apart from the steps of
// StepWall.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/clock.h"

namespace test_support {

class FakeClock final : public machine::Clock {
 public:
  // year, month, day, hour, minute, second of local time.
  FakeClock(int year = 1991, int month = 6, int day = 14, int hour = 12, int minute = 0,
            int second = 0);
  void Advance(double seconds) { now_ += seconds; }
  // Sets the date and time as a clock advanced (or turned back) to it.
  void Set(int year, int month, int day, int hour, int minute, int second);
  // Steps the time of day alone, as a sysop's `date -s` or a time server
  // does: dates and times move, the monotonic clock of Now() does not.
  void StepWall(double seconds) {
    now_ += seconds;
    wall_steps_ += seconds;
  }
  int64_t Now() const override;
  int64_t EpochSeconds() const override;
  double SecondsSinceMidnight() const override;
  std::string DateText() const override;
  std::string TimeText() const override;
  bool WaitReadable(std::span<const int> fds, int ms) override;
  void Sleep(int ms) override;
  // Sleep waits that long in real time as well: for waits that race other
  // processes, which a wait of fake time alone would see out in no time.
  bool real_sleeps = false;
  double now_ = 0;         // seconds since the epoch, treated as local time
  double wall_steps_ = 0;  // how far StepWall has moved now_ from Now()
};

}  // namespace test_support
