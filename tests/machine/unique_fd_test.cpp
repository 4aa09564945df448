// A descriptor is closed once, by whoever holds it last.
#include "machine/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace machine {
namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhenTheLastOwnerGoes) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd outer;
    {
      UniqueFd first(raw);
      UniqueFd second(std::move(first));
      EXPECT_FALSE(first.Valid());
      outer = std::move(second);
    }
    // Neither moved-from owner closed it on the way out.
    EXPECT_TRUE(IsOpen(raw));
    EXPECT_EQ(outer.Get(), raw);
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, ResetAndAssignmentCloseWhatWasHeld) {
  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  UniqueFd held(a);
  held = UniqueFd(b);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(b));
  EXPECT_TRUE(held.Close());
  EXPECT_FALSE(IsOpen(b));
  EXPECT_TRUE(held.Close());  // nothing left to close
}

TEST(UniqueFd, ReleaseHandsTheDescriptorOnOpen) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  { EXPECT_EQ(UniqueFd(raw).Release(), raw); }
  EXPECT_TRUE(IsOpen(raw));
  ::close(raw);
}

}  // namespace
}  // namespace machine
