// The start-up check of the data directory: what a session will write is
// tried before the caller plays, and a directory or file the door may not
// write is found, with nothing created but the lock file.
//
// Permissions are tried as an unprivileged owner of the files: a test run
// as root forks and becomes "nobody", who owns the directory, since root may
// write anywhere.
#include "players/data_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "mail_world.h"
#include "tests/support/as_nobody.h"

namespace {

using test_support::kNobody;

class DataAccess : public ::testing::Test {
 protected:
  DataAccess() {
    char pattern[] = "/tmp/vorrel-access-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  ~DataAccess() override {
    ::chmod(dir.c_str(), 0700);
    std::filesystem::remove_all(dir);
  }

  void Make(const std::string& name, mode_t mode) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << "";
    ::chmod(path.c_str(), mode);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.insert(e.path().filename().string());
    return names;
  }

  // FindDataProblem as the unprivileged owner of the directory and its
  // files: "" when none, else the file's name and the error number.
  std::string ProbeAsOwner(mode_t dir_mode) {
    const bool root = ::geteuid() == 0;
    if (root) {
      for (const std::string& n : Names())
        EXPECT_EQ(::chown((dir + "/" + n).c_str(), kNobody, kNobody), 0);
      EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    }
    ::chmod(dir.c_str(), dir_mode);
    const std::string said = test_support::SaidAsNobody([&] {
      std::optional<players::DataProblem> problem = players::FindDataProblem(dir);
      return problem ? problem->file + " " + std::to_string(problem->number) : std::string();
    });
    ::chmod(dir.c_str(), 0700);
    return said;
  }

  std::string dir;
};

TEST_F(DataAccess, FindsWhatASessionCouldNotWrite) {
  struct Case {
    const char* what;
    mode_t dir_mode;
    std::vector<std::pair<const char*, mode_t>> files;
    const char* found;
  };
  const mode_t kReadOnly = 0555, kWritable = 0755;
  const std::pair<const char*, mode_t> lock{"VORREL.LCK", 0644}, users{"VORREL.USR", 0644},
      mail{"VORREL.MSG", 0644}, log{"VORREL.ERR", 0644};
  const Case cases[] = {
      {"a new directory", kWritable, {}, ""},
      {"a read-only directory, no lock file yet", kReadOnly, {users, mail, log}, "VORREL.LCK 70"},
      {"a read-only directory, no player file", kReadOnly, {lock, mail, log}, "VORREL.USR 70"},
      {"a read-only directory, no message file", kReadOnly, {lock, users, log}, "VORREL.MSG 70"},
      {"a read-only directory, no error log", kReadOnly, {lock, users, mail}, "VORREL.ERR 70"},
      {"a read-only directory, every file writable", kReadOnly, {lock, users, mail, log}, ""},
      {"a read-only player file", kWritable, {{"VORREL.USR", 0444}}, "VORREL.USR 70"},
      {"a read-only message file", kWritable, {{"VORREL.MSG", 0444}}, "VORREL.MSG 70"},
      {"a read-only error log", kWritable, {{"VORREL.ERR", 0444}}, "VORREL.ERR 70"},
      // flock() needs no write access to the lock file itself.
      {"a read-only lock file", kWritable, {{"VORREL.LCK", 0444}}, ""},
  };
  for (const Case& c : cases) {
    for (const std::string& n : Names()) std::filesystem::remove(dir + "/" + n);
    std::set<std::string> before;
    for (const auto& [name, mode] : c.files) {
      Make(name, mode);
      before.insert(name);
    }
    EXPECT_EQ(ProbeAsOwner(c.dir_mode), c.found) << c.what;
    if (c.dir_mode == kWritable) before.insert("VORREL.LCK");
    EXPECT_EQ(Names(), before) << c.what << ": nothing is made but the lock file";
  }
}

// What cannot be written is said on both screens before the trap ends the
// session: here a player file that is a directory, which no privilege makes
// writable.
TEST(CheckDataWritable, TellsBothScreensAndEndsThroughTheTrap) {
  mail_test::MailWorld w;
  std::filesystem::create_directory(w.dir + "/VORREL.USR");
  try {
    players::CheckDataWritable(w.s, w.dir);
    ADD_FAILURE() << "the check let the session go on";
  } catch (const machine::FileError& e) {
    EXPECT_EQ(e.number, machine::err::kBadFileName);
    EXPECT_EQ(e.location, door::where::kDataFiles);
  }
  const std::string said = "Sorry, no game can be played now: VORREL.USR cannot be written.";
  EXPECT_NE(w.Sent().find(said + "\r\n"), std::string::npos) << w.Sent();
  std::string local;
  for (int c = 1; c <= static_cast<int>(said.size()); ++c) local += w.screen.CharAt(10, c);
  EXPECT_EQ(local, said);

  std::filesystem::remove(w.dir + "/VORREL.USR");
  EXPECT_NO_THROW(players::CheckDataWritable(w.s, w.dir));
}

}  // namespace
