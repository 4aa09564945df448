// vorrel's command line: the table of its options, which parses the line,
// prints --help and is what the manual page and the README list.
#pragma once

#include <span>

#include "machine/command_line.h"

namespace game {

// What an option of the table does, for main's dispatch (CommandOption's
// `action`; --help and --version are machine's).
enum class Action {
  kStdio,
  kSocket,
  kUtf8,
  kThin,
  kDrop,
  kInit,
  kLeagueKey,
  kLeagueRun,
  kLeagueExport,
  kLeagueImport,
  kBulletins,
  kNodes,
  kAttach,
};

extern const std::span<const machine::CommandOption> kOptions;
extern const machine::CommandLineProgram kCommandLine;

Action ActionOf(const machine::CommandOption& option);

}  // namespace game
