// A shell for tests: counts its runs and does what the test asks meanwhile.
#pragma once

#include <functional>

#include "machine/shell.h"

namespace test_support {

class FakeShell final : public machine::Shell {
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

}  // namespace test_support
