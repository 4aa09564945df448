// Time of day, dates and waiting. Every wait in both programs goes through
// the clock, so a test's hand-advanced clock also makes waits pass at once.
// Spans are measured on the monotonic clock, dates and times of day read
// from the wall clock: a step of the system's time moves what is shown and
// stored, never a time limit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct pollfd;
struct tm;

namespace machine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a clock that only runs forward, at its own pace, whatever is
  // done to the time of day (a step of the system's clock, midnight,
  // daylight saving): time limits, time-outs and waits are measured on it.
  // Only differences of it mean anything.
  virtual int64_t Now() const = 0;
  // Seconds since the Unix epoch on the system's clock, for times that are
  // stored or sent (a league packet's time); never for measuring a span.
  virtual int64_t EpochSeconds() const = 0;
  // Seconds since local midnight with the fraction (for seeding the random source).
  virtual double SecondsSinceMidnight() const = 0;
  // "MM-DD-YYYY" and "HH:MM:SS" of the local clock.
  virtual std::string DateText() const = 0;
  virtual std::string TimeText() const = 0;
  // Waits until one of fds is readable or ms milliseconds have passed.
  // Returns true when an fd is readable. Never spins.
  virtual bool WaitReadable(std::span<const int> fds, int ms) = 0;
  // Waits ms milliseconds without reading anything.
  virtual void Sleep(int ms) = 0;

  // Seconds since midnight as whole seconds (hours*3600 + minutes*60 + seconds).
  int ClockSeconds() const { return static_cast<int>(SecondsSinceMidnight()); }
};

// "MM-DD-YYYY" (date) or "HH:MM:SS" of a broken-down time, for every clock.
std::string ClockText(const struct tm& t, bool date);
// The poll set of a readable-wait: the fds that are open (0 or more).
std::vector<struct pollfd> ReadablePollSet(std::span<const int> fds);

class SystemClock final : public Clock {
 public:
  int64_t Now() const override;
  int64_t EpochSeconds() const override;
  double SecondsSinceMidnight() const override;
  std::string DateText() const override;
  std::string TimeText() const override;
  bool WaitReadable(std::span<const int> fds, int ms) override;
  void Sleep(int ms) override;
};

}  // namespace machine
