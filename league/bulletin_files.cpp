#include "league/bulletin_files.h"

#include <sys/stat.h>

#include <iostream>

#include "door/session_end.h"
#include "league/league.h"
#include "machine/data_lock.h"
#include "machine/record_file.h"
#include "machine/settings.h"
#include "players/bulletins.h"

namespace league {
namespace {

// A damaged file can hold thousands of damaged records; the log gets the
// first few of every writing and a count of the rest.
constexpr size_t kLoggedPerRun = 10;

void Log(const std::string& dir, const std::string& text, const machine::Clock& clock) {
  try {
    machine::AppendToFile(dir + "/" + door::kErrorLogName, "Vorrel! bulletins: " + text + " on " +
                                                                clock.DateText() + " at " +
                                                                clock.TimeText() + "\r\n");
  } catch (const std::exception&) {
    // The log is the report of last resort; there is nowhere else to say it.
  }
}

}  // namespace

std::optional<std::string> BulletinsFolder(const std::string& dir) {
  std::optional<std::string> folder = machine::ReadSetting(dir, "BULLETINS");
  if (!folder || folder->empty()) return std::nullopt;
  if ((*folder)[0] != '/') return dir + "/" + *folder;
  return folder;
}

std::vector<std::string> WriteBulletins(const std::string& dir, const std::string& out_dir,
                                        const machine::Clock& clock) {
  machine::DataLock lock(dir);
  players::Bulletin b = players::GatherBulletin(dir, clock, LeagueTableOf(dir, clock.EpochSeconds()));
  players::WriteBulletinFiles(b, out_dir);
  for (size_t i = 0; i < b.Problems.size() && i < kLoggedPerRun; ++i)
    Log(dir, b.Problems[i], clock);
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
    if (folder) WriteBulletins(dir, *folder, clock);
  } catch (const std::exception& e) {
    Log(dir, std::string("not written: ") + e.what(), clock);
  }
}

std::optional<int> RunBulletinsCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--bulletins") return std::nullopt;
  if (args.size() != 2) {
    std::cerr << "vorrel: --bulletins needs one folder: vorrel --bulletins DIR\n";
    return 2;
  }
  struct stat st {};
  if (::stat(args[1].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::cerr << "vorrel: " << args[1] << ": no such folder\n";
    return 1;
  }
  machine::SystemClock clock;
  try {
    for (const std::string& line : WriteBulletins(".", args[1], clock))
      std::cerr << "vorrel: " << line << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vorrel: bulletins not written: " << e.what() << "\n";
    Log(".", std::string("not written: ") + e.what(), clock);
    return 1;
  }
  return 0;
}

}  // namespace league
