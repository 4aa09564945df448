// roomwright: the sysop's maze editor, at the console only. Works on the
// maze list and room files of the current directory.
//
//   roomwright              the editor
//   roomwright --check [N]  checks maze N (or every listed maze), no terminal needed
//   roomwright --version    prints the release
//   roomwright --help, -h   prints the help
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
#include "machine/clock.h"
#include "term/console.h"
#include "machine/errors.h"
#include "machine/random.h"
#include "term/screen.h"
#include "machine/version.h"

namespace {

constexpr const char* kUsage = "usage: roomwright [--check [N] | --version | --help]\n";
constexpr const char* kHelp =
    "\n"
    "The sysop's maze editor for vorrel. It works on the maze list (MAZES.DAT)\n"
    "and the room files (1.MAZ, ...) of the current directory, the data\n"
    "directory, and runs at the console in a terminal of at least 80x25, never\n"
    "while a door plays in the same directory. With no option: the editor\n"
    "(ALT-H there lists its commands).\n"
    "\n"
    "  --check [N]   check maze N, or every listed maze, without a terminal:\n"
    "                whether the goal can be reached from the start, how many\n"
    "                rooms can be reached, marked rooms that never can, holes\n"
    "                without a hole back; exit status 1 when one cannot be won\n"
    "  --version     the program's version\n"
    "  --help, -h    this text\n";

// A maze number as typed: digits only, 1 to 32767.
std::optional<int> MazeNumberArgument(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > 32767) return std::nullopt;
  return n;
}

// What the command line asks for; the editor unless an option says otherwise.
// Returns an exit status when the run is over without the editor.
std::optional<int> Options(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "roomwright " << machine::kReleaseVersion << "\n";
    return 0;
  }
  if (args[0] == "--check" && args.size() <= 2) {
    std::optional<int> only;
    if (args.size() == 2) {
      only = MazeNumberArgument(args[1]);
      if (!only) {
        std::cerr << "roomwright: " << args[1] << " is no maze number.\n" << kUsage;
        return 2;
      }
    }
    return editor::CheckMazes(".", only, std::cout, std::cerr);
  }
  std::cerr << kUsage;
  return 2;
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
  if (const char* seed = std::getenv("VORREL_SEED")) {
    random.FixSeed(std::strtoull(seed, nullptr, 10));
  }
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
