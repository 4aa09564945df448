// roomwright's table of options (see options.h).
#include "editor/options.h"

namespace editor {
namespace {

using machine::CommandOption;

// Holds the command line as constant data: one table of options, which both exported objects below
// refer to, so an option added here reaches the two together. `--check` names no action, while the
// other two rows name the print they stand for.
constexpr CommandOption kTable[] = {
    {.name = "--check",
     .argument = "[N]",
     .help = "check maze N, or every listed maze, without a terminal:\n"
             "whether the goal can be reached from the start, how many\n"
             "rooms can be reached, marked rooms that never can, holes\n"
             "without a hole back; exit status 1 when one cannot be won",
     .lowest = 1,
     .highest = 32767},
    {.name = "--version", .help = "the program's version", .action = machine::kPrintVersion},
    {.name = "--help", .short_form = "-h", .help = "this text", .action = machine::kPrintHelp},
};

}  // namespace

// A view, not a copy: it stays valid because the table has static storage.
const std::span<const CommandOption> kOptions(kTable);

// The usage text stands here twice, alone and as the head of the help, so a changed option means
// editing both.
const machine::CommandLineProgram kCommandLine{
    .name = "roomwright",
    .usage_line = "usage: roomwright [--check [N] | --version | --help]\n",
    .help_head =
        "usage: roomwright [--check [N] | --version | --help]\n"
        "\n"
        "The sysop's maze editor for vorrel. It works on the maze list (MAZES.DAT)\n"
        "and the room files (1.MAZ, ...) of the current directory, the data\n"
        "directory, and runs at the console in a terminal of at least 80x25, never\n"
        "while a door plays in the same directory. With no option: the editor\n"
        "(ALT-H there lists its commands).\n"
        "\n",
    .help_column = 14,
    .options = kTable,
};

}  // namespace editor
