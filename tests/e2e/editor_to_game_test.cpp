// A maze made in roomwright and played by vorrel. The editor runs on a
// pseudo-terminal of 80x25 in the door's data directory, driven with the
// bytes a terminal sends for its keys; then the BBS calls the door and the
// caller walks from the start room the editor placed to its goal room.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"

namespace {

// roomwright on a terminal of its own: what it draws is read and kept, keys
// are typed as an xterm sends them. `file_size_limit` bytes, when given, is
// the most any file it writes may grow to (as `ulimit -f` sets it).
class EditorTerminal {
 public:
  explicit EditorTerminal(const std::string& dir, rlim_t file_size_limit = RLIM_INFINITY) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const rlimit limit{file_size_limit, file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      ::execl(VORREL_BINARY_DIR "/roomwright", "roomwright", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~EditorTerminal() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Started() const { return pid_ > 0 && master_ >= 0; }

  // Reads until `text` has been drawn since the last Type(), or the time is up.
  bool WaitFor(const std::string& text, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(text, mark_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  // Types one key's bytes and lets the editor draw its answer.
  void Type(const std::string& bytes) {
    mark_ = output_.size();
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    while (Read(150)) {
    }
  }
  std::optional<int> WaitForExit(int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      Read(0);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      ::usleep(50 * 1000);
    }
    return std::nullopt;
  }
  const std::string& Output() const { return output_; }

 private:
  // Reads what is waiting, up to `wait_ms` for the first byte.
  bool Read(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> status_;
  std::string output_;
  size_t mark_ = 0;
};

constexpr const char* kRight = "\x1b[C";

// Forward, or else a quarter turn to the right and forward again: whatever
// way the caller faces in room 1, one of the steps goes east into room 2,
// and the walls refuse the others.
const std::vector<std::string> kWalkEast = {"8", "6", "8", "6", "8", "6", "8"};

// Goes in to maze 1 and walks east until the caller has won.
::testing::AssertionResult PlayToTheGoal(e2e::PtyHarness& door) {
  if (auto in = e2e::PlayToRoomPrompt(door); !in) return in;
  for (const std::string& move : kWalkEast) {
    door.Mark();
    door.SendKeys(move);
    const int got = door.WaitForAnyBytes({"Congradulations - You WON!", "Your Command: "});
    if (got == 0) return ::testing::AssertionSuccess();
    if (got < 0) return ::testing::AssertionFailure() << "no answer to " << move;
  }
  return ::testing::AssertionFailure() << "the walk east ended outside the goal";
}

TEST(EditorToGame, AMazeMadeInTheEditorIsPlayedToItsGoal) {
  e2e::PtyHarness door;
  for (const char* file : {"INSTR.VRL", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL",
                           "WINNER.VRL", "LOSER.VRL"}) {
    door.CopyFromSource(std::string("data/") + file, file);
  }

  // The author: the start in room 1, a passage carved to room 2, the goal
  // there, and the save.
  {
    EditorTerminal editor(door.Dir());
    ASSERT_TRUE(editor.Started());
    ASSERT_TRUE(editor.WaitFor("Roomwright")) << editor.Output();
    for (const std::string key : {" ", "s", kRight, "e", "\r", "First Steps\r", "pw\r"})
      editor.Type(key);
    ASSERT_TRUE(editor.WaitFor("Abort and Exit to DOS?")) << editor.Output();
    editor.Type("y");
    ASSERT_EQ(editor.WaitForExit(), 0);
  }
  ASSERT_EQ(door.ReadFile("MAZES.DAT"), std::string("FIRST STEPS") + std::string(19, ' '));
  ASSERT_EQ(door.ReadFile("1.MAZ").value_or("").size(), 6880u);

  // The caller: starts in room 1 and finds the way east into the goal.
  door.WriteDoorFiles();
  door.Start();
  ASSERT_TRUE(PlayToTheGoal(door)) << door.Describe();
  EXPECT_EQ(e2e::AnswerPausesUntilExit(door), 0) << door.Describe();
}

// A save past a file-size limit of 4 KB (a room file is 6,880 bytes) fails
// as a full disk does: said on the screen, the files as they were, no
// temporary file left, and the editing goes on until the author leaves.
TEST(EditorToGame, ASaveStoppedByAFileSizeLimitIsRefusedAndTheEditorGoesOn) {
  e2e::PtyHarness dir;
  EditorTerminal editor(dir.Dir(), 4096);
  ASSERT_TRUE(editor.Started());
  ASSERT_TRUE(editor.WaitFor("Roomwright")) << editor.Output();
  for (const std::string key : {" ", "s", kRight, "e", "\r", "First Steps\r", "pw\r"})
    editor.Type(key);
  ASSERT_TRUE(editor.WaitFor("File too large")) << editor.Output();
  EXPECT_NE(editor.Output().find("The maze could not be saved"), std::string::npos);
  editor.Type(" ");  // back to the maze
  editor.Type("\x1b");
  ASSERT_TRUE(editor.WaitFor("Abort and Exit to DOS?")) << editor.Output();
  editor.Type("y");
  EXPECT_EQ(editor.WaitForExit(), 0);
  EXPECT_FALSE(dir.ReadFile("MAZES.DAT"));
  EXPECT_FALSE(dir.ReadFile("1.MAZ"));
  for (const auto& e : std::filesystem::directory_iterator(dir.Dir())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

}  // namespace
