// The sysop's shell: whether it started is not its exit status.
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

TEST(SystemShell, AShellThatEndsWithStatus127StillStarted) {
  // 127 is what a shell returns when its last command was not found.
  std::string path = (std::filesystem::path(::testing::TempDir()) / "vorrel-shell-127").string();
  std::ofstream(path) << "#!/bin/sh\nexit 127\n";
  ::chmod(path.c_str(), 0755);
  const char* old = std::getenv("SHELL");
  std::string saved = old ? old : "";
  ::setenv("SHELL", path.c_str(), 1);
  SystemShell shell;
  EXPECT_TRUE(shell.Run());
  if (old) {
    ::setenv("SHELL", saved.c_str(), 1);
  } else {
    ::unsetenv("SHELL");
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace platform
