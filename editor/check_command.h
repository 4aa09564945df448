// `roomwright --check [N]`: the maze check of the editor, run over the room
// files of a data directory without a terminal, for scripts and for the
// sysop who wants to know whether every listed maze can be won.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace editor {

// Checks maze `only` (every listed maze when empty) in `dir` and writes a
// short report per maze to `out`. Returns the exit status: 0 when every
// checked maze can be won, 1 when one cannot or its room file is missing or
// damaged, or when there is no such maze to check (said on `err`).
int CheckMazes(const std::string& dir, std::optional<int> only, std::ostream& out,
               std::ostream& err);

}  // namespace editor
