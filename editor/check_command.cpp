// The maze check from the command line.
#include "editor/check_command.h"

#include <vector>

#include "machine/basic_text.h"
#include "machine/errors.h"
#include "mazefile/maze_check.h"
#include "mazefile/maze_files.h"

namespace editor {
namespace {

constexpr size_t kReportWidth = 76;

// One maze's report; true when it can be won.
bool CheckOne(const std::string& dir, int n, const std::string& name, std::ostream& out) {
  const std::string file = mazefile::RoomFileNameOf(n);
  out << "Maze #" << n << " (" << file << ") - " << machine::TrimRight(name) << "\n";
  mazefile::RoomTable rooms;
  try {
    mazefile::LoadMaze(n, rooms, nullptr, dir);
  } catch (const machine::FileError& error) {
    if (error.number == machine::err::kFileNotFound) {
      out << "  There is no room file " << file << ": the maze cannot be played.\n";
    } else if (error.number == machine::err::kPastEnd) {
      out << "  The room file " << file << " is damaged: it is shorter than 430 records.\n";
    } else {
      out << "  The room file cannot be read: " << error.what() << "\n";
    }
    return false;
  }
  const mazefile::MazeCheck check = mazefile::CheckMaze(rooms);
  for (const std::string& line : mazefile::CheckReport(check, kReportWidth - 2)) {
    out << "  " << line << "\n";
  }
  return check.Winnable();
}

}  // namespace

int CheckMazes(const std::string& dir, std::optional<int> only, std::ostream& out,
               std::ostream& err) {
  std::vector<std::string> names;
  try {
    names = mazefile::ReadMazeList(dir);
  } catch (const machine::FileError& error) {
    err << "roomwright: " << error.what() << "\n";
    return 1;
  }
  const int count = static_cast<int>(names.size());
  if (count == 0) {
    err << "roomwright: no maze is listed in " << mazefile::kMazeListName
        << " here: nothing to play.\n";
    return 1;
  }
  if (only && (*only < 1 || *only > count)) {
    err << "roomwright: maze #" << *only << " is not listed in " << mazefile::kMazeListName
        << ", which lists " << count << (count == 1 ? " maze.\n" : " mazes.\n");
    return 1;
  }
  int failed = 0, checked = 0;
  for (int n = only.value_or(1); n <= (only ? *only : count); ++n) {
    if (checked > 0) out << "\n";
    ++checked;
    if (!CheckOne(dir, n, names[static_cast<size_t>(n - 1)], out)) ++failed;
  }
  if (checked > 1) {
    out << "\n" << checked << " mazes checked; ";
    if (failed == 0) {
      out << "every one can be won.\n";
    } else {
      out << failed << " cannot be won.\n";
    }
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace editor
