#include "tests/support/fake_clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <vector>

namespace test_support {
namespace {

// The fake clock keeps local time as if it were UTC, so it needs no time zone.
struct tm FakeTm(double now) {
  time_t secs = static_cast<time_t>(std::floor(now));
  struct tm t;
  gmtime_r(&secs, &t);
  return t;
}

}  // namespace

FakeClock::FakeClock(int year, int month, int day, int hour, int minute, int second) {
  Set(year, month, day, hour, minute, second);
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  now_ = static_cast<double>(timegm(&t));
}

int64_t FakeClock::Now() const {
  return static_cast<int64_t>(std::floor(now_ - wall_steps_));
}

int64_t FakeClock::EpochSeconds() const {
  return static_cast<int64_t>(std::floor(now_));
}

double FakeClock::SecondsSinceMidnight() const {
  double whole = std::floor(now_);
  struct tm t = FakeTm(now_);
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (now_ - whole);
}

std::string FakeClock::DateText() const {
  return machine::ClockText(FakeTm(now_), true);
}
std::string FakeClock::TimeText() const {
  return machine::ClockText(FakeTm(now_), false);
}

bool FakeClock::WaitReadable(std::span<const int> fds, int ms) {
  std::vector<pollfd> p = machine::ReadablePollSet(fds);
  if (!p.empty() && ::poll(p.data(), p.size(), 0) > 0) return true;
  Advance(ms / 1000.0);
  return false;
}

void FakeClock::Sleep(int ms) {
  Advance(ms / 1000.0);
  if (real_sleeps && ms > 0) {
    struct timespec t {
      ms / 1000, (ms % 1000) * 1000000L
    };
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace test_support
