// The system clock.
#include "machine/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace machine {
namespace {

struct tm LocalNow(double* fraction) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  localtime_r(&ts.tv_sec, &t);
  if (fraction) *fraction = ts.tv_nsec / 1e9;
  return t;
}

}  // namespace

std::string ClockText(const struct tm& t, bool date) {
  char buf[48];
  if (date) {
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  }
  return buf;
}

std::vector<pollfd> ReadablePollSet(std::span<const int> fds) {
  std::vector<pollfd> p;
  for (int fd : fds) {
    if (fd >= 0) p.push_back(pollfd{fd, POLLIN, 0});
  }
  return p;
}

int64_t SystemClock::Now() const {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

int64_t SystemClock::EpochSeconds() const {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

double SystemClock::SecondsSinceMidnight() const {
  double fraction = 0;
  struct tm t = LocalNow(&fraction);
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + fraction;
}

std::string SystemClock::DateText() const {
  return ClockText(LocalNow(nullptr), true);
}
std::string SystemClock::TimeText() const {
  return ClockText(LocalNow(nullptr), false);
}

bool SystemClock::WaitReadable(std::span<const int> fds, int ms) {
  std::vector<pollfd> p = ReadablePollSet(fds);
  int n = ::poll(p.data(), p.size(), ms);
  return n > 0;
}

void SystemClock::Sleep(int ms) {
  struct timespec ts {
    ms / 1000, (ms % 1000) * 1000000L
  };
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace machine
