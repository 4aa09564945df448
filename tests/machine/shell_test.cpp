// The sysop's shell: whether it started is not its exit status, and it
// gets the signals the door ignores for itself as any shell would.
#include "machine/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace machine {
namespace {

// $SHELL is the script `body` while it lives.
class ScriptShell {
 public:
  ScriptShell(const std::string& name, const std::string& body)
      : path_((std::filesystem::path(::testing::TempDir()) / name).string()) {
    std::ofstream(path_) << "#!/bin/sh\n" << body;
    ::chmod(path_.c_str(), 0755);
    const char* old = std::getenv("SHELL");
    if (old) saved_ = old;
    ::setenv("SHELL", path_.c_str(), 1);
  }
  ~ScriptShell() {
    if (saved_) {
      ::setenv("SHELL", saved_->c_str(), 1);
    } else {
      ::unsetenv("SHELL");
    }
    std::filesystem::remove(path_);
  }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};

TEST(SystemShell, AShellThatEndsWithStatus127StillStarted) {
  // 127 is what a shell returns when its last command was not found.
  ScriptShell script("vorrel-shell-127", "exit 127\n");
  SystemShell shell;
  EXPECT_TRUE(shell.Run());
}

// The door ignores SIGPIPE and SIGXFSZ so that its own writes fail with an
// error; an ignored signal outlives exec, and the sysop's `yes | head` or a
// runaway file must end as they would in any other shell.
TEST(SystemShell, TheShellDoesNotInheritTheSignalsTheDoorIgnores) {
  const std::string out = (std::filesystem::path(::testing::TempDir()) / "vorrel-sigign").string();
  ScriptShell script("vorrel-shell-sigign", "grep SigIgn /proc/self/status > " + out + "\n");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction pipe_was = ignore;
  struct sigaction xfsz_was = ignore;
  sigaction(SIGPIPE, &ignore, &pipe_was);
  sigaction(SIGXFSZ, &ignore, &xfsz_was);
  SystemShell shell;
  EXPECT_TRUE(shell.Run());
  sigaction(SIGPIPE, &pipe_was, nullptr);
  sigaction(SIGXFSZ, &xfsz_was, nullptr);
  std::ifstream in(out);
  const std::string line(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(out);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // The mask of ignored signals, in hex: bit n-1 for signal n.
  const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(mask & (1ULL << (SIGXFSZ - 1)), 0u);
}

}  // namespace
}  // namespace machine
