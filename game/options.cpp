// vorrel's table of options (see options.h).
#include "game/options.h"

#include "nodes/node_socket.h"

namespace game {
namespace {

using machine::CommandOption;
using machine::OptionUse;

// Marks the options that can stand ahead of the configuration file; SessionOptions in main.cpp has
// a case for each entry that uses it. The other entries leave `use` at its default and are dealt
// with by RunCommand.
constexpr OptionUse kBefore = OptionUse::kBeforeFile;

// A new entry also needs an Action and a case in main.cpp: without the case SessionOptions passes
// over a session option silently, and RunCommand ends a command with status 2. The initialisers
// have to keep the order of CommandOption's members or the table does not compile. `lowest` and
// `highest` bound the node number of --attach, which main narrows to int; the port of --socket is
// checked in SessionOptions instead, since a host may precede it.
constexpr CommandOption kTable[] = {
    {.name = "--stdio",
     .help = "the caller is on standard input and output (a BBS's\n"
             "standard I/O door); the door draws no sysop screen",
     .use = kBefore,
     .action = static_cast<int>(Action::kStdio)},
    {.name = "--socket",
     .argument = "[HOST:]PORT",
     .help = "connect to the caller's line at HOST:PORT (HOST\n"
             "127.0.0.1 when left out); plain bytes, no telnet",
     .use = kBefore,
     .action = static_cast<int>(Action::kSocket)},
    {.name = "--utf8",
     .help = "the caller's terminal speaks UTF-8 instead of CP437",
     .use = kBefore,
     .action = static_cast<int>(Action::kUtf8)},
    {.name = "--thin",
     .help = "send a colour caller only what changed on the screen\n"
             "(THIN=1 in vorrel.cfg does the same for every caller)",
     .use = kBefore,
     .action = static_cast<int>(Action::kThin)},
    {.name = "--drop",
     .argument = "FILE",
     .help = "the drop file, in place of line 4 of the configuration file",
     .use = kBefore,
     .action = static_cast<int>(Action::kDrop)},
    {.name = "--init",
     .argument = "DIR",
     .help = "make DIR a data directory from the installed sample data",
     .action = static_cast<int>(Action::kInit)},
    {.name = "--league-key",
     .help = "make this BBS's league key once and print its line for\n"
             "the members file",
     .action = static_cast<int>(Action::kLeagueKey)},
    {.name = "--league-run",
     .flag = "-v",
     .help = "the league's exchange over every LEAGUE_LINK= (-v: say\n"
             "what was done, as for the two below)",
     .action = static_cast<int>(Action::kLeagueRun)},
    {.name = "--league-export",
     .argument = "DIR",
     .flag = "-v",
     .help = "write this BBS's league packet into DIR",
     .action = static_cast<int>(Action::kLeagueExport)},
    {.name = "--league-import",
     .argument = "DIR",
     .flag = "-v",
     .help = "take the league packets found in DIR",
     .action = static_cast<int>(Action::kLeagueImport)},
    {.name = "--bulletins",
     .argument = "DIR",
     .help = "write the score bulletins into DIR",
     .action = static_cast<int>(Action::kBulletins)},
    {.name = "--nodes",
     .flag = "--json",
     .help = "list the doors running here (--json: as JSON)",
     .action = static_cast<int>(Action::kNodes)},
    {.name = "--attach",
     .argument = "[NODE]",
     .help = "show a node's sysop screen and be its sysop (the only\n"
             "running door's when NODE is left out)",
     .action = static_cast<int>(Action::kAttach),
     .lowest = 1,
     .highest = nodes::kMaxNode},
    {.name = "--help", .short_form = "-h", .help = "this text", .action = machine::kPrintHelp},
    {.name = "--version", .help = "the program's version", .action = machine::kPrintVersion},
};

}  // namespace

// A view of kTable, not a copy, so it cannot drift from what kCommandLine parses. The extern
// declaration in options.h gives this const external linkage; without it the name would be private
// to this source.
const std::span<const CommandOption> kOptions(kTable);

// main prints `usage_line` by itself after an error and exits with 2, so the text carries its own
// newline.
const machine::CommandLineProgram kCommandLine{
    .name = "vorrel",
    .usage_line =
        "usage: vorrel [options] <door configuration file>   (vorrel --help lists the options)\n",
    .help_head =
        "usage: vorrel [options] <door configuration file>\n"
        "       vorrel LOCAL          a game at the console (also with no argument)\n"
        "\n"
        "The last argument is always the door configuration file, used exactly as given.\n",
    .help_tail =
        "Without --stdio or --socket the drop file says where the caller is: the\n"
        "serial port of a classic drop file, or DOOR32.SYS's inherited socket or line.\n",
    .before_file_heading = "Options (before it):",
    .alone_heading = "The sysop's own commands, each alone on the line:",
    .help_column = 21,
    .takes_file = true,
    .options = kTable,
};

// Undoes the cast made in the table: --socket stores 1 and comes back as kSocket. The values of
// --help and --version come from machine, not from Action, so RunCommand lets AnswerHelpOrVersion
// take those two before it calls this.
Action ActionOf(const CommandOption& option) {
  // No range check is made here. Action's underlying type is int, so a number outside the list is
  // still a valid value and lands in the caller's `default` case.
  return static_cast<Action>(option.action);
}

}  // namespace game
