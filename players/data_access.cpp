// The start-up check of the data directory: each file a session writes is
// opened the way the session will open it, without writing a byte, and a
// missing one is checked against the directory's permissions, since the
// session creates it there.
#include "players/data_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/error_scope.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/data_lock.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "machine/unique_fd.h"
#include "players/data_hold.h"
#include "players/messages.h"
#include "players/player_file.h"

namespace players {
namespace {

constexpr int kReportRow = 10;

std::string PathIn(const std::string& dir, const std::string& name) {
  return (dir.empty() ? std::string(".") : dir) + "/" + name;
}

// 0 when `name` in `dir` can be opened with `flags`, or, being missing, could
// be created there; else the errno of the failure.
int WriteError(const std::string& dir, const std::string& name, int flags) {
  const machine::UniqueFd fd(::open(PathIn(dir, name).c_str(), flags | O_CLOEXEC | O_NOCTTY));
  if (fd) return 0;
  if (errno != ENOENT) return errno;
  const std::string where = dir.empty() ? "." : dir;
  return ::faccessat(AT_FDCWD, where.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

std::optional<DataProblem> FindDataProblem(const std::string& dir) {
  try {
    machine::DataLock lock(dir);
  } catch (const machine::LockHeld& e) {
    return DataProblem{machine::kLockFileName, e.number, e.Reason(), true, e.holder};
  } catch (const machine::FileError& e) {
    return DataProblem{machine::kLockFileName, e.number, e.what()};
  }
  struct Need {
    const char* name;
    int flags;
  };
  const Need needs[] = {
      {kPlayerFileName, O_RDWR},
      {kMessageFileName, O_RDWR},
      {door::kErrorLogName, O_WRONLY | O_APPEND},
  };
  for (const Need& n : needs) {
    if (int e = WriteError(dir, n.name, n.flags)) {
      return DataProblem{n.name, machine::ErrorNumberFromErrno(e),
                         PathIn(dir, n.name) + ": " + std::strerror(e)};
    }
  }
  return std::nullopt;
}

void CheckDataWritable(door::Session& s, const std::string& dir) {
  door::ErrorStep(s, door::where::kDataFiles);
  std::optional<DataProblem> problem;
  try {
    DataHold lock(s, dir);
  } catch (const machine::LockHeld& e) {
    problem = DataProblem{machine::kLockFileName, e.number, e.Reason(), true, e.holder};
  } catch (const machine::FileError&) {
    // Found again below, and said there.
  }
  if (!problem) problem = FindDataProblem(dir);
  if (!problem) {
    // Room for the lines a failure later in the session writes, kept while
    // the disk still has it.
    machine::ReserveAppendSpace(PathIn(dir, door::kErrorLogName));
    return;
  }

  // Said on standard error by main once the terminal is handed back (and
  // not where standard error is the caller's screen).
  if (s.end.StartFailure.empty()) {
    s.end.StartFailure =
        problem->held ? problem->why
                      : "no game can be kept, since " + problem->file + " cannot be written (" +
                            problem->why +
                            "); the BBS's user needs write access to the data directory and its "
                            "files";
  }
  // A screen of its own, the trap's report below the line, all of it clear
  // of the closing banner's rows.
  door::ClearScreen(s, "");
  door::SendAt(s, kReportRow, 1, "");
  door::SendLine(s, problem->held ? "Sorry, no game can be played now: another node is holding "
                                    "the game's files."
                                  : "Sorry, no game can be played now: " + problem->file +
                                        " cannot be written.");
  if (problem->held) {
    machine::LockHeld held(PathIn(dir, machine::kLockFileName), problem->holder);
    held.location = door::where::kDataFiles;
    throw held;
  }
  throw machine::FileError(problem->number, problem->why, door::where::kDataFiles);
}

}  // namespace players
