// The console on a real (pseudo-)terminal: what it draws when the
// terminal's window changes under a screen that does not.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "term/console.h"
#include "term/screen.h"
#include "tests/support/read_until.h"

namespace {

void SetSize(int master, int rows, int columns) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
}

// The child: one screen, presented again at every "p" typed, until "q".
[[noreturn]] void PresentOnEveryKey() {
  ::setenv("TERM", "xterm", 1);
  std::unique_ptr<term::Console> console = term::MakeTerminalConsole(false);
  term::Screen screen;
  screen.MoveTo(25, 1);
  screen.Print("BOTTOM-ROW-MARK");
  screen.MoveTo(1, 1);
  console->Present(screen);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{console->PollFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    while (std::optional<term::Key> k = console->PollKey()) {
      if (k->code == 'q') ::_exit(0);
      if (k->code == 'p') console->Present(screen);
    }
  }
  ::_exit(3);
}

TEST(TerminalConsole, AWindowMadeSmallerAndBackIsDrawnAnewThoughTheScreenIsTheSame) {
  struct winsize size {};
  size.ws_row = 26;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) PresentOnEveryKey();

  std::string seen;
  auto wait_for = [&](const std::string& text) {
    return test_support::ReadUntil(master, seen, text);
  };

  EXPECT_TRUE(wait_for("BOTTOM-ROW-MARK"));

  // Both changes come before the console presents again (as when an
  // attached sysop's window is dragged smaller and back while the caller
  // sits at a prompt): the terminal now shows nothing of the old screen.
  SetSize(master, 20, 60);
  SetSize(master, 26, 80);
  seen.clear();
  ASSERT_EQ(::write(master, "p", 1), 1);
  EXPECT_TRUE(wait_for("BOTTOM-ROW-MARK")) << "the last row was not drawn again";

  ASSERT_EQ(::write(master, "q", 1), 1);
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(50000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
