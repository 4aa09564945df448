// Starting the sysop's shell.
#include "machine/shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "machine/unique_fd.h"

namespace machine {

bool SystemShell::Run() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  // The child reports a failed exec through a pipe that a successful exec
  // closes; the shell's own exit status (127 after a mistyped last command,
  // say) says nothing about whether it started.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  UniqueFd report_in(ends[0]), report_out(ends[1]);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    report_in.Reset();
    // The door ignores these for its own writes; the sysop's shell and what
    // it runs get them as usual (an ignored signal would outlive the exec).
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    int e = errno;
    ssize_t ignored = ::write(report_out.Get(), &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  report_out.Reset();
  int e = 0;
  ssize_t got;
  do {
    got = ::read(report_in.Get(), &e, sizeof e);
  } while (got < 0 && errno == EINTR);
  report_in.Reset();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got == 0;
}

}  // namespace machine
