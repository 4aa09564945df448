// roomwright's command line: the table of its options, which parses the
// line, prints --help and is what the manual page lists.
#pragma once

#include <span>

#include "machine/command_line.h"

namespace editor {

// What an option of the table does (CommandOption's `action`).
enum class Action { kCheck, kVersion, kHelp };

extern const std::span<const machine::CommandOption> kOptions;
extern const machine::CommandLineProgram kCommandLine;

Action ActionOf(const machine::CommandOption& option);

}  // namespace editor
