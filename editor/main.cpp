// roomwright: the sysop's maze editor, at the console only. Works on the
// maze list and room files of the current directory.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "platform/screen.h"

int main() {
  platform::Screen screen;
  std::unique_ptr<platform::Console> console = platform::MakeTerminalConsole(false);
  if (console->Headless()) {
    console.reset();
    std::cerr << "roomwright: needs a terminal; standard input and output are not one.\n";
    return 1;
  }
  if (!console->BigEnough()) {
    console.reset();
    std::cerr << "roomwright: needs a terminal of at least 80 columns by 25 rows.\n";
    return 1;
  }

  platform::SystemClock clock;
  platform::SystemRandom random;
  // A fixed seed makes the password keys repeatable, for scripted runs.
  if (const char* seed = std::getenv("VORREL_SEED")) {
    random.FixSeed(std::strtoull(seed, nullptr, 10));
  }
  random.Seed(clock.SecondsSinceMidnight());

  editor::Editor e(screen, *console, clock, random, ".");
  std::string failure;
  try {
    editor::Run(e);
  } catch (const platform::FileError& error) {
    failure = std::string(error.what()) + "\nThe maze files were left as they were.";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // The terminal is handed back before anything is said on it.
  console.reset();
  if (!failure.empty()) {
    std::cerr << "roomwright: " << failure << "\n";
    return 1;
  }
  return 0;
}
