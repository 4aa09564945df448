// roomwright's command line: the table of its options, which parses the
// line, prints --help and is what the manual page lists.
#pragma once

#include <span>

#include "machine/command_line.h"

namespace editor {

// --check, --version and --help: one command alone on the line, or none
// for the editor.
extern const std::span<const machine::CommandOption> kOptions;
extern const machine::CommandLineProgram kCommandLine;

}  // namespace editor
