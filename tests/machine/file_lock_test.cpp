// The lock file every lock of the programs is: held by one open file at a
// time, waited for as long as its waiter says, and opened as the lock asks.
#include "machine/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "machine/errors.h"
#include "tests/support/data_dir.h"

namespace machine {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class FileLockTest : public test_support::DataDirTest {};

// Each lock is its own open file, so a second one waits even in the same
// process, as one in another process would; letting go frees it at once.
TEST_F(FileLockTest, ASecondHolderWaitsItsTimeThenGetsItOnceTheFirstLetsGo) {
  const std::string path = Path("A.LCK");
  FileLock first(path, {}, milliseconds{0});
  ASSERT_TRUE(first.Held());

  const auto began = Clock::now();
  FileLock second(path, {}, milliseconds{150});
  EXPECT_FALSE(second.Held());
  EXPECT_GE(Clock::now() - began, milliseconds{150}) << "the whole wait";

  first.Release();
  FileLock third(path, {}, milliseconds{0});
  EXPECT_TRUE(third.Held()) << "free again, taken on the first try";
}

// The waiter hears of every pause and of the end of a wait it took part in.
TEST_F(FileLockTest, TheWaiterDecidesAndIsToldWhenTheWaitEnds) {
  struct CountingWaiter final : LockWaiter {
    bool KeepWaiting(milliseconds pause) override {
      pauses.push_back(pause);
      return pauses.size() < 4;
    }
    void Finished() override { ++finished; }
    std::vector<milliseconds> pauses;
    int finished = 0;
  };
  const std::string path = Path("A.LCK");
  FileLock held(path, {}, milliseconds{0});
  CountingWaiter waiter;
  FileLock waiting(path, {}, waiter);
  EXPECT_FALSE(waiting.Held());
  EXPECT_EQ(waiter.pauses.size(), 4u);
  EXPECT_LT(waiter.pauses.front(), waiter.pauses.back()) << "the pauses grow";
  EXPECT_EQ(waiter.finished, 1);

  CountingWaiter unneeded;
  held.Release();
  FileLock free(path, {}, unneeded);
  EXPECT_TRUE(free.Held());
  EXPECT_TRUE(unneeded.pauses.empty());
  EXPECT_EQ(unneeded.finished, 0) << "no wait, nothing to finish";
}

TEST_F(FileLockTest, IsMadeWithItsModeAndFollowsNoLinkWhenToldNot) {
  {
    FileLock lock(Path("OWN.LCK"), {.mode = 0600}, milliseconds{0});
    ASSERT_TRUE(lock.Held());
  }
  struct stat st {};
  ASSERT_EQ(::stat(Path("OWN.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "nobody else's";

  std::filesystem::create_symlink(Path("OWN.LCK"), Path("LINK.LCK"));
  EXPECT_TRUE(FileLock(Path("LINK.LCK"), {}, milliseconds{0}).Held());
  EXPECT_THROW(FileLock(Path("LINK.LCK"), {.follow_links = false}, milliseconds{0}), FileError);
}

}  // namespace
}  // namespace machine
