// roomwright's command-line options, run as a script runs them: no
// terminal, standard output and the exit status read; and the editor's end
// when its terminal goes away.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "machine/version.h"
#include "tests/support/data_dir.h"
#include "tests/support/read_until.h"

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
  EXPECT_EQ(r.out, std::string("roomwright ") + machine::kReleaseVersion + "\n");
}

TEST_F(RoomwrightOptions, WrongOptionsGetTheUsageLine) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", 2,
       "roomwright: --bogus: no such option\nusage: roomwright [--check [N] | --version | "
       "--help]\n"},
      {"--check 0", 2, "roomwright: --check N: \"0\" is not a number from 1 to 32767\n"},
      {"--check two", 2, "roomwright: --check N: \"two\" is not a number from 1 to 32767\n"},
      {"--check 1 2", 2, "roomwright: --check [N] stands alone: \"2\" is one argument too many\n"},
      {"--version 1", 2, "roomwright: --version stands alone: \"1\" is one argument too many\n"},
      {"MAZES.DAT", 2, "roomwright: \"MAZES.DAT\" is no option; roomwright takes no file name\n"},
      {"--help", 0, "\n  --check [N]   check maze N, or every listed maze"},
      {"-h", 0, "\n  --help, -h    this text\n"},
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

// The terminal closes while the editor waits for a key, at the title page
// and on the grid. Under a wrapper (make, a script) no hang-up signal comes:
// the editor must see the closed terminal itself and end.
TEST_F(RoomwrightOptions, AVanishedTerminalEndsTheEditorEvenWithoutAHangUpSignal) {
  for (bool on_grid : {false, true}) {
    SCOPED_TRACE(on_grid ? "on the grid" : "at the title page");
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGHUP, SIG_IGN);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      ::execl(VORREL_BINARY_DIR "/roomwright", "roomwright", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Reads what the editor draws until `text` shows, for up to 10 s.
    std::string seen;
    auto wait_for = [&](const std::string& text) {
      return test_support::ReadUntil(master, seen, text);
    };

    EXPECT_TRUE(wait_for("Press any key"));
    if (on_grid) {
      ASSERT_EQ(::write(master, " ", 1), 1);
      EXPECT_TRUE(wait_for("Alt-H for Help"));
    }
    ::close(master);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && done == 0; ++i) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_EQ(done, pid) << "still waiting 10 s after its terminal closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
}

}  // namespace
