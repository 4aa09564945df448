// roomwright's command-line options, run as a script runs them: no
// terminal, standard output and the exit status read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/version.h"
#include "tests/support/data_dir.h"

namespace {

struct Result {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs roomwright with `args` in `dir`, with no terminal on any descriptor.
Result Roomwright(const std::filesystem::path& dir, const std::string& args) {
  const std::string command =
      "cd '" + dir.string() + "' && " VORREL_BINARY_DIR "/roomwright " + args + " </dev/null 2>&1";
  Result r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class RoomwrightOptions : public test_support::DataDirTest {};

TEST_F(RoomwrightOptions, CheckAndVersionWorkWithoutATerminal) {
  for (const char* name : {"MAZES.DAT", "1.MAZ", "2.MAZ", "3.MAZ"}) {
    std::filesystem::copy_file(std::filesystem::path(VORREL_SOURCE_DIR) / "data" / name,
                               dir / name);
  }
  Result r = Roomwright(dir, "--check");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("3 mazes checked; every one can be won."), std::string::npos) << r.out;
  r = Roomwright(dir, "--check 2");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Maze #2 (2.MAZ) - "), 0u) << r.out;

  // A listed maze whose room file has gone.
  std::filesystem::remove(dir / "3.MAZ");
  r = Roomwright(dir, "--check");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("There is no room file 3.MAZ"), std::string::npos) << r.out;

  r = Roomwright(dir, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("roomwright ") + platform::kReleaseVersion + "\n");
}

TEST_F(RoomwrightOptions, WrongOptionsGetTheUsageLine) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", 2, "usage: roomwright [--check [N] | --version]\n"},
      {"--check 0", 2, "roomwright: 0 is no maze number.\n"},
      {"--check two", 2, "roomwright: two is no maze number.\n"},
      {"--check 1 2", 2, "usage: roomwright"},
      {"--help", 0, "usage: roomwright [--check [N] | --version]\n"},
      {"--check 4", 1, "roomwright: no maze is listed in MAZES.DAT here"},
      {"", 1, "roomwright: needs a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Roomwright(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
