// `vorrel --init DIR`: turns an empty (or older) directory into a ready data
// directory from the sample data installed beside the program, and tells
// the sysop what to add to the BBS.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace game {

// The folder of sample data for the program at `program` (an absolute
// path): <prefix>/share/vorrel beside <prefix>/games, or, for a program
// still in its build tree, the source tree's data/. std::nullopt when
// neither holds a maze list.
std::optional<std::filesystem::path> FindSampleData(const std::filesystem::path& program);

// Fills `dir` (created when missing) from `samples` for the program at
// `program`: every sample file, the lock file, DOOR.CFG, a sample DOOR32.SYS
// and a start script, none of them overwriting a file that exists. Reports
// each file and the BBS set-up lines on `out`, a failure on `err`. Returns
// the exit status: 0 done, 1 failed.
int InitDataDirectory(const std::filesystem::path& program, const std::filesystem::path& samples,
                      const std::string& dir, std::ostream& out, std::ostream& err);

// The command as main runs it: this program's own path from /proc.
int InitDataDirectoryCommand(const std::string& dir);

}  // namespace game
