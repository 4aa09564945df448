// Whether the door can keep what a session will write, tried before the
// caller plays: a session that cannot store its player at the end would
// otherwise be played in full and then lost.
#pragma once

#include <optional>
#include <string>

#include "door/session.h"

namespace players {

// A data file the door cannot write: its name, the error number the trap
// reports (70 for a permission) and the reason in words.
struct DataProblem {
  std::string file;
  int number = 0;
  std::string why;
  bool held = false;  // the data lock stayed with another node (why says which)
  int holder = 0;     // that node's process, when known
};

// The first thing a session could not do in the data directory `dir`: take
// the data lock (creating "VORREL.LCK" when missing), write "VORREL.USR" and
// "VORREL.MSG", append to "VORREL.ERR". A data file that is missing needs a
// directory the door may create files in; apart from the lock file nothing
// is created, so no empty message file or error log appears.
std::optional<DataProblem> FindDataProblem(const std::string& dir);

// The start-up check: the data lock is waited for as the caller waits
// (door/busy_node.h), then when FindDataProblem finds a problem, the caller and
// the sysop are told on both screens, standard error gets one line for the
// sysop, and the session ends through the error trap, which logs it when
// the log can be written.
void CheckDataWritable(door::Session& s, const std::string& dir);

}  // namespace players
