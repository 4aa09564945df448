/*
 * Gathers a data directory's scores and league table into one bulletin and writes it to a folder,
 * all under the data lock. The session hook and the command line both go through WriteBulletins
 * and differ in where the folder comes from and how a failure is reported: the hook only logs it,
 * the command also prints it and returns 1. Damaged records are not failures; they are reported
 * and the run still succeeds.
 */
#include "league/bulletin_files.h"

#include <sys/stat.h>

#include <iostream>

#include "league/league.h"
#include "machine/data_lock.h"
#include "machine/error_log.h"
#include "machine/record_file.h"
#include "machine/settings.h"
#include "players/bulletins.h"

namespace league {
namespace {

// A damaged file can hold thousands of damaged records; the log gets the
// first few of every writing and a count of the rest.
constexpr size_t kLoggedPerRun = 10;

// The log is the report of last resort; there is nowhere else to say it
// when it cannot be written.
void Log(const std::string& dir, const std::string& text, const machine::Clock& clock) {
  machine::AppendErrorLog(dir, "bulletins: " + text, clock);
}

}  // namespace

std::optional<std::string> BulletinsFolder(const std::string& dir) {
  const std::string folder = machine::SettingsOf(dir).Text(machine::setting::kBulletins);
  if (folder.empty()) return std::nullopt;
  // The empty setting has already returned, so a first character exists; "out" under "data" gives
  // "data/out".
  if (folder[0] != '/') return dir + "/" + folder;
  return folder;
}

std::vector<std::string> WriteBulletins(const std::string& dir, const std::string& out_dir,
                                        const machine::Clock& clock) {
  machine::DataLock lock(dir);
  players::Bulletin b =
      players::GatherBulletin(dir, clock, LeagueTableOf(dir, clock.EpochSeconds()));
  players::WriteBulletinFiles(b, out_dir);
  for (size_t i = 0; i < b.Problems.size() && i < kLoggedPerRun; ++i)
    Log(dir, b.Problems[i], clock);
  // With 13 problems the loop logs 10 and this line counts 3; exactly 10 adds no line.
  if (b.Problems.size() > kLoggedPerRun)
    Log(dir,
        "and " + std::to_string(b.Problems.size() - kLoggedPerRun) +
            " more damaged records left out",
        clock);
  return b.Problems;
}

void RefreshBulletins(const std::string& dir, const machine::Clock& clock) {
  try {
    std::optional<std::string> folder = BulletinsFolder(dir);
    // The returned problems can be dropped here because WriteBulletins has already logged them.
    if (folder) WriteBulletins(dir, *folder, clock);
  } catch (const std::exception& e) {
    Log(dir, std::string("not written: ") + e.what(), clock);
  }
}

int RunBulletinsCommand(const std::string& folder) {
  struct stat st {};
  // A missing folder is refused, not created, before the lock is taken.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::cerr << "vorrel: " << folder << ": no such folder\n";
    return 1;
  }
  machine::SystemClock clock;
  try {
    const machine::Settings cfg = machine::SettingsOf(".");
    for (const std::string& line : cfg.Problems()) std::cerr << "vorrel: " << line << "\n";
    // Prints the full list, including problems the log only counts.
    for (const std::string& line : WriteBulletins(".", folder, clock))
      std::cerr << "vorrel: " << line << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vorrel: bulletins not written: " << e.what() << "\n";
    Log(".", std::string("not written: ") + e.what(), clock);
    return 1;
  }
  return 0;
}

}  // namespace league
