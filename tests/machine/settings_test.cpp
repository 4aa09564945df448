// The settings file as the door reads its switches before its error trap
// is up.
#include "machine/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "machine/record_file.h"

namespace {

TEST(Settings, ASwitchInAFileThatCannotBeReadKeepsItsDefault) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  char pattern[] = "/tmp/vorrel-settings-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string file = dir + "/" + machine::kSettingsFileName;
  machine::ReplaceFile(file, "THIN=1\nCONSOLE=0\n");
  ::chmod(file.c_str(), 0);
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(dir.c_str(), 0755);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    try {
      const bool thin = machine::SettingIsOn(dir, "THIN", false);
      const bool console = machine::SettingIsOn(dir, "CONSOLE", true);
      ::_exit(!thin && console ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  std::filesystem::remove_all(dir);
}

}  // namespace
