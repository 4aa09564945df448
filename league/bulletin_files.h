// Writing the score bulletins of a data directory: by hand or from cron
// (`vorrel --bulletins DIR`), and, when BULLETINS= is set in vorrel.cfg, at
// every session end and after every league import. The bulletins show the
// league table, which is why this sits with the league.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/clock.h"

namespace league {

// BULLETINS= of DIR's vorrel.cfg: the folder the bulletins are kept in
// (relative to DIR unless it begins with '/'), or nothing when unset.
std::optional<std::string> BulletinsFolder(const std::string& dir);

// Writes the four bulletins of data directory `dir` into `out_dir` under
// the data lock. Damaged records are left out and each gets a line in
// VORREL.ERR; the lines are returned too. Throws FileError.
std::vector<std::string> WriteBulletins(const std::string& dir, const std::string& out_dir,
                                        const machine::Clock& clock);

// When BULLETINS= is set: writes the bulletins there. Never throws; what
// went wrong goes to VORREL.ERR. The one hook for the session end and for
// every path that takes in league packets.
void RefreshBulletins(const std::string& dir, const machine::Clock& clock);

// `vorrel --bulletins FOLDER`: the exit status.
int RunBulletinsCommand(const std::string& folder);

}  // namespace league
