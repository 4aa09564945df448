// The sysop's command interpreter, started on Alt+D.
#pragma once

#include <functional>
#include <string>

namespace platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Runs an interactive shell on the sysop's terminal and waits for it to
  // end. Returns false when no shell could be started.
  virtual bool Run() = 0;
};

// $SHELL, else /bin/sh, on the controlling terminal.
class SystemShell final : public Shell {
 public:
  bool Run() override;
};

class FakeShell final : public Shell {
 public:
  bool Run() override {
    ++runs;
    if (while_running) while_running();
    return works;
  }
  int runs = 0;
  bool works = true;
  std::function<void()> while_running;  // e.g. the sysop's time in the shell
};

}  // namespace platform
