// roomwright: the sysop's maze editor, at the console only. Works on the
// maze list and room files of the current directory.
//
//   roomwright              the editor
//   roomwright OPTION       one of the options of editor/options.cpp
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/check_command.h"
#include "editor/editor.h"
#include "editor/options.h"
#include "machine/clock.h"
#include "machine/command_line.h"
#include "machine/errors.h"
#include "machine/random.h"
#include "machine/settings.h"
#include "term/console.h"
#include "term/screen.h"

namespace {

// What the command line asks for; the editor unless an option says otherwise.
// Returns an exit status when the run is over without the editor.
std::optional<int> Options(int argc, char** argv) {
  const machine::CommandLine line =
      machine::ParseCommandLine(editor::kCommandLine, {argv + 1, argv + argc});
  if (!line.error.empty()) {
    std::cerr << "roomwright: " << line.error << "\n" << editor::kCommandLine.usage_line;
    return 2;
  }
  if (!line.command) return std::nullopt;
  if (std::optional<int> status =
          machine::AnswerHelpOrVersion(editor::kCommandLine, line, std::cout))
    return *status;
  // --check, the one option left.
  std::optional<int> only;
  if (line.number) only = static_cast<int>(*line.number);
  return editor::CheckMazes(".", only, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG, and the save says so
  // and keeps the drawing, instead of the signal ending the editor mid-save.
  std::signal(SIGXFSZ, SIG_IGN);
  if (std::optional<int> status = Options(argc, argv)) return *status;
  term::Screen screen;
  std::unique_ptr<term::Console> console = term::MakeTerminalConsole(false);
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

  machine::SystemClock clock;
  machine::SystemRandom random;
  // A fixed seed makes the password keys repeatable, for scripted runs.
  if (std::optional<uint64_t> seed = machine::FixedSeed()) random.FixSeed(*seed);
  random.Seed(clock.SecondsSinceMidnight());

  editor::Editor e(screen, *console, clock, random, ".");
  std::string failure;
  try {
    editor::Run(e);
  } catch (const machine::FileError& error) {
    failure = std::string(error.what()) + "\nThe maze files were left as they were.";
  } catch (const editor::TerminalGone&) {
    failure = "the terminal has gone; the maze on the grid was not saved.";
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
