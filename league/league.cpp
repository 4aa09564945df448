#include "league/league.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "door/terminal.h"
#include "league/bulletin_files.h"
#include "platform/basic_text.h"
#include "platform/data_lock.h"
#include "platform/errors.h"
#include "platform/record_file.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "players/messages.h"
#include "players/screen_text.h"

namespace league {
namespace {

constexpr const char* kGameControl = "Game Control";
constexpr const char* kErrorLog = "VORREL.ERR";

[[noreturn]] void Fail(const std::string& path) {
  const int e = errno;
  throw platform::FileError(platform::ErrorNumberFromErrno(e), path + ": " + std::strerror(e));
}

std::string UtcText(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// "YYYY-MM-DDT..." as the game's "MM-DD-YYYY".
std::string ShownDate(const std::string& time) {
  if (time.size() < 10) return "unknown date";
  return time.substr(5, 2) + "-" + time.substr(8, 2) + "-" + time.substr(0, 4);
}

uint32_t TablePoints(const players::RosterEntry& e) {
  // As on the scoreboard: only a character in a maze has points.
  if (e.MazeInPlay == 0 || !(e.Points > 0)) return 0;
  if (e.Points >= static_cast<float>(kMaxPoints)) return kMaxPoints;
  return static_cast<uint32_t>(e.Points);
}

std::vector<LeaguePlayer> OwnPlayers(const std::vector<players::RosterEntry>& roster) {
  std::vector<LeaguePlayer> out;
  for (const players::RosterEntry& e : roster) {
    std::string name = CleanText(platform::TrimRight(e.Name), kPlayerNameWidth);
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    out.push_back(LeaguePlayer{name, TablePoints(e), e.MazeInPlay != 0});
  }
  return out;
}

// The public "Game Control" announcements numbered above `after`, oldest
// first, at most as many as a packet carries; `last` becomes the number of
// the last one taken.
std::vector<Announcement> NewAnnouncements(const std::string& dir, float after, float& last) {
  platform::RecordFile file = platform::RecordFile::ReadOnly(dir + "/" + players::kMessageFileName,
                                                             players::kMessageRecordLength);
  std::vector<std::pair<float, Announcement>> found;
  for (int n = 1, slots = file.Count(); n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    players::MessageRecord m = players::DecodeMessage(*rec);
    if (platform::TrimRight(m.MessageTo) != "ALL" ||
        platform::TrimRight(m.MessageFrom) != kGameControl ||
        !players::SaneMessageNumber(m.MessageNumber) || m.MessageNumber <= after)
      continue;
    found.push_back({m.MessageNumber, Announcement{platform::TrimRight(m.MessageLine1),
                                                   platform::TrimRight(m.MessageLine2),
                                                   platform::TrimRight(m.MessageLine3)}});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (found.size() > kMaxAnnouncements) found.resize(kMaxAnnouncements);
  std::vector<Announcement> out;
  last = after;
  for (auto& [number, a] : found) {
    // An announcement with nothing on its first line would not pass the
    // reader's checks; it is skipped, not sent.
    if (a.Line1.find_first_not_of(' ') == std::string::npos) continue;
    out.push_back(std::move(a));
  }
  if (!found.empty()) last = found.back().first;
  return out;
}

// Writes `bytes` as out_dir/name through a folder of its own, so a mailer
// that sends every file of out_dir never sees a half-written packet.
void WritePacketFile(const std::string& out_dir, const std::string& name,
                     const std::string& bytes) {
  const std::string work = out_dir + "/.vorrel-" + std::to_string(::getpid());
  if (::mkdir(work.c_str(), 0700) != 0 && errno != EEXIST) Fail(work);
  const std::string tmp = work + "/" + name;
  platform::UniqueFd fd(
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) {
    ::rmdir(work.c_str());
    Fail(tmp);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd.Get()) == 0;
  const int e = errno;
  fd.Reset();
  if (!ok || ::rename(tmp.c_str(), (out_dir + "/" + name).c_str()) != 0) {
    const int err = ok ? errno : e;
    ::unlink(tmp.c_str());
    ::rmdir(work.c_str());
    errno = err;
    Fail(out_dir + "/" + name);
  }
  ::rmdir(work.c_str());
}

bool HasPacketSuffix(const std::string& name) {
  const size_t n = std::strlen(kPacketSuffix);
  if (name.size() <= n || name[0] == '.') return false;
  return platform::UpperCase(name.substr(name.size() - n)) == platform::UpperCase(kPacketSuffix);
}

struct Found {
  std::string name;
  PacketResult result;
};

// Every packet file of `in_dir`, read and checked; symbolic links and other
// non-files are not packets.
std::vector<Found> ReadPackets(const std::string& in_dir, const LeagueSettings& settings,
                               std::vector<std::string>& failed) {
  std::vector<Found> out;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(in_dir.c_str()), ::closedir);
  if (!d) Fail(in_dir);
  while (dirent* e = ::readdir(d.get())) {
    std::string name = e->d_name;
    if (!HasPacketSuffix(name)) continue;
    const std::string path = in_dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (static_cast<uint64_t>(st.st_size) > kMaxPacketBytes) {
      out.push_back(
          {name, {std::nullopt, "larger than " + std::to_string(kMaxPacketBytes) + " bytes"}});
      continue;
    }
    // A packet this user cannot read is left where it is and reported; it
    // must not keep every later packet from being taken.
    std::optional<std::string> bytes;
    try {
      bytes = platform::ReadWholeFile(path);
    } catch (const std::exception& e) {
      failed.push_back(e.what());
      continue;
    }
    if (!bytes) continue;  // taken away meanwhile
    out.push_back({name, ReadPacket(*bytes, settings.Secret, settings.League)});
  }
  // Oldest first, so several packets of one BBS are taken in their order.
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    uint64_t sa = a.result.packet ? a.result.packet->Sequence : 0;
    uint64_t sb = b.result.packet ? b.result.packet->Sequence : 0;
    return sa != sb ? sa < sb : a.name < b.name;
  });
  return out;
}

void MoveAside(const std::string& dir, const std::string& in_dir, const std::string& name,
               const std::string& reason, const platform::Clock& clock) {
  const std::string folder = in_dir + "/" + kRejectedFolder;
  if (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) Fail(folder);
  std::string target = folder + "/" + name;
  for (int i = 1; ::access(target.c_str(), F_OK) == 0; ++i)
    target = folder + "/" + name + "." + std::to_string(i);
  if (::rename((in_dir + "/" + name).c_str(), target.c_str()) != 0) Fail(in_dir + "/" + name);
  platform::AppendToFile(dir + "/" + kErrorLog,
                         "Vorrel! league packet " + CleanText(name, 80) + " rejected: " + reason +
                             " on " + clock.DateText() + " at " + clock.TimeText() + "\r\n");
}

// Takes one checked packet under the data lock; the reason when it is not
// newer than what was accepted from its BBS.
std::string Accept(const std::string& dir, const Packet& p, const platform::Clock& clock) {
  platform::DataLock lock(dir);
  LeagueState state = LoadLeague(dir);
  LeagueBbs* b = state.Find(p.BbsId);
  if (b && p.Sequence <= b->Sequence)
    return "sequence " + std::to_string(p.Sequence) + " is not newer than " +
           std::to_string(b->Sequence);
  if (!b) {
    state.Bbses.push_back(LeagueBbs{p.BbsId, "", 0, "", {}});
    b = &state.Bbses.back();
  }
  b->Name = p.BbsName;
  b->Sequence = p.Sequence;
  b->Time = p.Time;
  b->Best = BestPlayers(p.Players);
  // The league file first: should the mail fail half-way, the packet still
  // counts as taken, so its announcements are never shown twice.
  SaveLeague(dir, state);
  float highest = 0;
  for (const Announcement& a : p.Announcements) {
    players::MessageRecord m;
    m.MessageTo = "ALL";
    m.MessageFrom = kLeagueControl;
    m.MessageTime = clock.TimeText();
    m.MessageDate = clock.DateText();
    m.MessageLine1 = a.Line1;
    m.MessageLine2 =
        a.Line2.empty() ? CleanText("  reported by " + p.BbsName, kLineWidth) : a.Line2;
    m.MessageLine3 = a.Line3;
    highest = players::PutMessage(dir, std::move(m), highest);
  }
  return "";
}

}  // namespace

std::optional<LeagueSettings> ReadLeagueSettings(const std::string& dir, std::string& problem) {
  problem.clear();
  std::optional<std::string> league = platform::ReadSetting(dir, "LEAGUE");
  if (!league || league->empty()) return std::nullopt;
  LeagueSettings s;
  s.League = *league;
  s.BbsId = platform::ReadSetting(dir, "LEAGUE_BBS").value_or("");
  s.Secret = platform::ReadSetting(dir, "LEAGUE_SECRET").value_or("");
  s.BbsName = platform::ReadSetting(dir, "LEAGUE_BBS_NAME").value_or(s.BbsId);
  if (!ValidLeagueName(s.League))
    problem = "LEAGUE= must be 1 to 30 plain characters";
  else if (!ValidBbsId(s.BbsId))
    problem = "LEAGUE_BBS= must be 1 to 16 letters, digits, '_', '-' or '.'";
  else if (!ValidText(s.BbsName, kBbsNameWidth))
    problem = "LEAGUE_BBS_NAME= must be 1 to 40 characters";
  else if (s.Secret.empty())
    problem = "LEAGUE_SECRET= is not set";
  return s;
}

std::string ExportLeague(const std::string& dir, const std::string& out_dir,
                         const LeagueSettings& settings, const platform::Clock& clock) {
  platform::DataLock lock(dir);
  LeagueState state = LoadLeague(dir);
  Packet p;
  p.League = settings.League;
  p.BbsId = settings.BbsId;
  p.BbsName = settings.BbsName;
  // Never below the clock either: a league file lost and made anew still
  // sends numbers the other BBSes take as newer.
  const int64_t now = clock.EpochSeconds();
  p.Sequence = std::max<uint64_t>(state.OwnSequence + 1, now > 0 ? static_cast<uint64_t>(now) : 1);
  p.Time = UtcText(now);
  p.Players = OwnPlayers(players::LoadPlayerList(dir));
  float last = 0;
  p.Announcements = NewAnnouncements(dir, state.LastAnnouncementSent, last);
  const std::string name = settings.BbsId + "-" + std::to_string(p.Sequence) + kPacketSuffix;
  WritePacketFile(out_dir, name, EncodePacket(p, settings.Secret));
  state.OwnId = settings.BbsId;
  state.OwnSequence = p.Sequence;
  state.LastAnnouncementSent = last;
  SaveLeague(dir, state);
  return out_dir + "/" + name;
}

ImportReport ImportLeague(const std::string& dir, const std::string& in_dir,
                          const LeagueSettings& settings, const platform::Clock& clock) {
  ImportReport report;
  for (Found& f : ReadPackets(in_dir, settings, report.failed)) {
    std::string reason = f.result.reason;
    if (f.result.packet && f.result.packet->BbsId == settings.BbsId) {
      report.own.push_back(f.name);
      continue;
    }
    if (f.result.packet) reason = Accept(dir, *f.result.packet, clock);
    if (reason.empty()) {
      const std::string path = in_dir + "/" + f.name;
      // Taken all the same: the next import refuses it as not newer.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        report.failed.push_back(path + ": taken, but not removed: " + std::strerror(errno));
      report.accepted.push_back(f.name);
    } else {
      MoveAside(dir, in_dir, f.name, reason, clock);
      report.rejected.push_back(f.name + ": " + reason);
    }
  }
  // Whatever came in shows in the bulletins at once, however the import was started.
  RefreshBulletins(dir, clock);
  return report;
}

namespace {

constexpr size_t kShownPerBbs = 5;

}  // namespace

std::optional<players::LeagueTable> LeagueTableOf(const std::string& dir) {
  std::string problem;
  std::optional<LeagueSettings> settings = ReadLeagueSettings(dir, problem);
  if (!settings || !ValidBbsId(settings->BbsId)) return std::nullopt;
  LeagueState state = LoadLeague(dir);
  players::LeagueTable table;
  table.League = settings->League;
  auto row = [](const std::string& name, std::string reported,
                const std::vector<LeaguePlayer>& best) {
    players::LeagueTableRow r{name, std::move(reported), {}};
    for (size_t i = 0; i < best.size() && i < kShownPerBbs; ++i)
      r.Best.push_back({best[i].Name, best[i].Points});
    return r;
  };
  table.Rows.push_back(
      row(settings->BbsName, "this BBS", BestPlayers(OwnPlayers(players::LoadPlayerList(dir)))));
  for (const LeagueBbs& b : state.Bbses)
    if (b.Id != settings->BbsId)
      table.Rows.push_back(row(b.Name, "reported " + ShownDate(b.Time), b.Best));
  std::stable_sort(table.Rows.begin(), table.Rows.end(),
                   [](const players::LeagueTableRow& a, const players::LeagueTableRow& b) {
                     uint32_t pa = a.Best.empty() ? 0 : a.Best.front().Points;
                     uint32_t pb = b.Best.empty() ? 0 : b.Best.front().Points;
                     return pa > pb;
                   });
  return table;
}

void ShowLeagueTable(door::Session& s, players::PlayerContext& p) {
  std::optional<players::LeagueTable> table = LeagueTableOf(p.Directory);
  if (!table) return;

  door::ClearScreen(s, "");
  door::SendColoured(s, door::Colour::Blue, "League Table: " + players::Shown(table->League));
  door::SendLine(s, "");
  door::SendColoured(s, door::Colour::Green, std::string(75, '='));
  door::SendLine(s, "");
  for (const players::LeagueTableRow& row : table->Rows) {
    door::SendLine(s, "");
    door::SendColoured(s, door::Colour::Yellow, players::Shown(players::LeagueRowText(row)));
    door::SendLine(s, "");
    door::SetColour(s, door::Colour::BrightWhite);
    if (row.Best.empty()) door::SendLine(s, players::kNobodyScored);
    for (const players::LeagueTablePlayer& best : row.Best)
      door::SendLine(s, players::Shown(players::LeaguePlayerText(best)));
  }
  door::SendLine(s, "");
  door::PauseForKey(s);
}

std::optional<int> RunLeagueCommand(const std::vector<std::string>& args) {
  if (args.empty() || (args[0] != "--league-export" && args[0] != "--league-import"))
    return std::nullopt;
  const bool exporting = args[0] == "--league-export";
  if (args.size() != 2) {
    std::cerr << "vorrel: " << args[0] << " needs one folder: vorrel " << args[0] << " DIR\n";
    return 2;
  }
  const std::string dir = ".";
  std::string problem;
  std::optional<LeagueSettings> settings;
  try {
    settings = ReadLeagueSettings(dir, problem);
  } catch (const std::exception& e) {  // a vorrel.cfg this user may not read
    std::cerr << "vorrel: " << e.what() << "\n";
    return 1;
  }
  if (!settings) {
    std::cerr << "vorrel: no league is set up here: add LEAGUE=, LEAGUE_BBS= and LEAGUE_SECRET= "
                 "to vorrel.cfg in the data directory\n";
    return 1;
  }
  if (!problem.empty()) {
    std::cerr << "vorrel: vorrel.cfg: " << problem << "\n";
    return 1;
  }
  struct stat st {};
  if (::stat(platform::kSettingsFileName, &st) == 0 && (st.st_mode & S_IROTH))
    std::cerr << "vorrel: warning: vorrel.cfg holds the league secret and every user can read "
                 "it; run: chmod o-r vorrel.cfg\n";
  if (::stat(args[1].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::cerr << "vorrel: " << args[1] << ": no such folder\n";
    return 1;
  }
  platform::SystemClock clock;
  try {
    if (exporting) {
      std::cout << "vorrel: wrote " << ExportLeague(dir, args[1], *settings, clock) << "\n";
      return 0;
    }
    ImportReport r = ImportLeague(dir, args[1], *settings, clock);
    for (const std::string& name : r.accepted) std::cout << "vorrel: took " << name << "\n";
    for (const std::string& name : r.own)
      std::cout << "vorrel: left " << name << " alone: it is this BBS's own packet\n";
    for (const std::string& line : r.rejected)
      std::cerr << "vorrel: rejected " << line << " (moved into " << args[1] << "/"
                << kRejectedFolder << ")\n";
    for (const std::string& line : r.failed) std::cerr << "vorrel: " << line << "\n";
    return r.failed.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "vorrel: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace league
