// The sysop's command interpreter, started on Alt+D.
#pragma once

#include <string>

namespace machine {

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

}  // namespace machine
