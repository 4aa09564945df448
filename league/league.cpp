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
#include <unordered_set>

#include "door/session_end.h"
#include "door/terminal.h"
#include "league/bulletin_files.h"
#include "machine/basic_text.h"
#include "machine/data_lock.h"
#include "machine/error_log.h"
#include "machine/errors.h"
#include "machine/file_lock.h"
#include "machine/record_file.h"
#include "machine/settings.h"
#include "machine/unique_fd.h"
#include "players/messages.h"
#include "players/screen_text.h"

namespace league {
namespace {

using players::kGameControl;
// Packets taken in one commit of the league file: few enough that the data
// lock is held briefly, many enough that a large league is not rewritten
// for every packet.
constexpr size_t kBatch = 500;
// How long a league run waits for another one to finish.
constexpr std::chrono::seconds kRunLockWait{600};
// The modes of the packets a run writes and of the key it makes: the key
// is for this BBS alone.
constexpr mode_t kPacketFileMode = 0640;
constexpr mode_t kKeyFileMode = 0600;

[[noreturn]] void Fail(const std::string& path) {
  const int e = errno;
  throw machine::FileError(machine::ErrorNumberFromErrno(e), path + ": " + std::strerror(e));
}

std::string ErrnoText(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

std::string UtcText(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Seconds since the epoch of a packet's "YYYY-MM-DDTHH:MM:SSZ".
int64_t UtcSeconds(const std::string& time) {
  if (time.size() != 20) return 0;
  std::tm tm{};
  tm.tm_year = std::atoi(time.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = std::atoi(time.substr(5, 2).c_str()) - 1;
  tm.tm_mday = std::atoi(time.substr(8, 2).c_str());
  tm.tm_hour = std::atoi(time.substr(11, 2).c_str());
  tm.tm_min = std::atoi(time.substr(14, 2).c_str());
  tm.tm_sec = std::atoi(time.substr(17, 2).c_str());
  return static_cast<int64_t>(timegm(&tm));
}

// A packet's UTC time as this BBS's local "MM-DD-YYYY", as the game dates.
std::string ShownDate(const std::string& time) {
  if (time.size() != 20) return "unknown date";
  std::time_t t = static_cast<std::time_t>(UtcSeconds(time));
  std::tm tm{};
  localtime_r(&t, &tm);
  return machine::ClockText(tm, true);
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
    std::string name = CleanText(machine::TrimRight(e.Name), kPlayerNameWidth);
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    out.push_back(LeaguePlayer{name, TablePoints(e), e.MazeInPlay != 0});
  }
  return out;
}

// The public "Game Control" announcements of the message file, oldest
// first, each with the identity it keeps in every packet that carries it:
// a digest of its number, date, time and lines, which stays the same
// however often the league file is lost and no later message shares.
struct OwnAnnouncement {
  float number;
  Announcement a;
};

std::vector<OwnAnnouncement> OwnAnnouncements(const std::string& dir) {
  machine::RecordFile file = machine::RecordFile::ReadOnly(dir + "/" + players::kMessageFileName,
                                                           players::kMessageRecordLength);
  std::vector<OwnAnnouncement> found;
  for (int n = 1, slots = file.Count(); n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    players::MessageRecord m = players::DecodeMessage(*rec);
    if (machine::TrimRight(m.MessageTo) != "ALL" ||
        machine::TrimRight(m.MessageFrom) != players::kGameControl ||
        !players::SaneMessageNumber(m.MessageNumber))
      continue;
    Announcement a{machine::TrimRight(m.MessageLine1), machine::TrimRight(m.MessageLine2),
                   machine::TrimRight(m.MessageLine3), ""};
    // An announcement with nothing on its first line would not pass the
    // reader's checks; it is not sent.
    if (a.Line1.find_first_not_of(' ') == std::string::npos) continue;
    a.Id =
        ShortDigest(std::to_string(static_cast<uint32_t>(m.MessageNumber)) + "\t" + m.MessageDate +
                    "\t" + m.MessageTime + "\t" + a.Line1 + "\t" + a.Line2 + "\t" + a.Line3);
    found.push_back({m.MessageNumber, std::move(a)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.number < y.number; });
  return found;
}

// The identity of a received announcement: its own, or for a version 1
// packet (which carries none) a digest of its lines.
std::string IdOf(const Announcement& a) {
  if (!a.Id.empty()) return a.Id;
  return ShortDigest(a.Line1 + "\t" + a.Line2 + "\t" + a.Line3);
}

bool HasSuffix(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return name.size() > n &&
         machine::UpperCase(name.substr(name.size() - n)) == machine::UpperCase(suffix);
}

bool IsPacketName(const std::string& name) {
  return name[0] != '.' && (HasSuffix(name, kPacketSuffix) || HasSuffix(name, kPacket2Suffix));
}

std::string PacketFileName(const Packet& p) {
  return p.BbsId + "-" + std::to_string(p.Sequence) +
         (p.Version == kPacketVersion1 ? kPacketSuffix : kPacket2Suffix);
}

// The BBS id and sequence of a packet file name this door wrote.
bool ParsePacketName(const std::string& name, std::string& id, uint64_t& seq) {
  if (!IsPacketName(name)) return false;
  std::string base = name.substr(0, name.size() - 4);
  size_t dash = base.rfind('-');
  if (dash == std::string::npos) return false;
  id = base.substr(0, dash);
  const std::optional<uint64_t> digits = machine::ParseDigits(base.substr(dash + 1), 16);
  if (!ValidBbsId(id) || !digits) return false;
  seq = *digits;
  return true;
}

// Said on standard error all the same when the log cannot be written.
void Log(const std::string& dir, const std::string& text, const machine::Clock& clock) {
  machine::AppendErrorLog(dir, "league " + CleanText(text, 200), clock);
}

// One league run at a time in a data directory: a second one waits.
class RunLock {
 public:
  explicit RunLock(const std::string& dir)
      : lock_(dir + "/" + kRunLockName,
              {.mode = 0664, .follow_links = false, .read_only_file_system_serves = false},
              kRunLockWait) {
    if (!lock_.Held())
      throw std::runtime_error(
          "another league run has been at work in this data directory "
          "for " +
          std::to_string(kRunLockWait.count() / 60) + " minutes; nothing was done");
  }

 private:
  machine::FileLock lock_;
};

// The league file and the folders of one run. A packet goes out in three
// steps: written into the staging folder of each outbox, committed by the
// league file's save (which records its sequence), then renamed into the
// outbox. A run that stops between them leaves staged packets that the
// next run finishes (committed) or removes (not committed), so nothing is
// sent twice or lost.
class Exchange {
 public:
  Exchange(const std::string& dir, const LeagueSettings& settings, const machine::Clock& clock,
           ImportReport& report)
      : dir_(dir), settings_(settings), clock_(clock), report_(report), lock_(dir) {
    members_ = LoadMembers(settings);
    for (const std::string& p : members_.Problems) Problem(p);
    key_ = LoadKey(dir);
    keys_ = members_.Keys;
    // This BBS's own packets check against its own key, listed or not.
    if (!key_.Empty()) keys_[settings.BbsId] = key_.PublicHex();
    RemoveLeftovers();
    const size_t known = LoadLeague(dir).Bbses.size();
    Reload();
    // What left the table leaves the league file too.
    if (state_.Bbses.size() != known) {
      try {
        SaveLeague(dir, state_);
      } catch (const std::exception& e) {
        Problem(e.what());
      }
    }
  }

  void Recover(const std::string& outbox);
  // One inbox and the outboxes its new packets are passed on to.
  struct Source {
    std::string in_dir;
    std::vector<std::string> pass_to;
  };
  // Takes the packets of every source together, oldest first, so a BBS's
  // packets are taken in their order whichever link brought each.
  void Import(const std::vector<Source>& sources);
  std::string Export(const std::vector<std::string>& outboxes);

 private:
  struct Incoming {
    const Source* from;
    std::string name;
    std::string bytes;
    Packet packet;
  };
  void Scan(const Source& from, std::vector<Incoming>& incoming);
  struct Staged {
    std::string outbox, name;
  };

  // The league file is written only by league runs, one at a time: a
  // temporary copy of it is what a run that was killed left behind, and so
  // is a key file half made.
  void RemoveLeftovers() {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir_.c_str()), ::closedir);
    if (!d) return;
    const std::string lea = std::string(kLeagueFileName) + ".tmp";
    const std::string key = std::string(kKeyFileName) + ".new";
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d.get()))
      if (std::string_view(e->d_name).starts_with(lea) ||
          std::string_view(e->d_name).starts_with(key))
        names.push_back(e->d_name);
    for (const std::string& name : names) ::unlink((dir_ + "/" + name).c_str());
  }
  void Problem(const std::string& text) {
    report_.failed.push_back(text);
    Log(dir_, text, clock_);
  }
  void Reload() {
    state_ = LoadLeague(dir_);
    Prune();
  }
  // Members no longer listed and BBSes silent too long leave the table.
  void Prune() {
    const int64_t cutoff = clock_.EpochSeconds() - int64_t{settings_.ExpireDays} * 24 * 60 * 60;
    const bool listed = !settings_.Members.empty();
    state_.KeepOnly([&](const LeagueBbs& b) {
      if (b.Id == settings_.BbsId) return false;
      if (listed && b.Version == kPacketVersion2 && !members_.Keys.count(b.Id)) return false;
      return UtcSeconds(b.Time) >= cutoff;
    });
  }
  bool Committed(const std::string& id, uint64_t seq) {
    if (id == settings_.BbsId) return seq <= state_.OwnSequence;
    LeagueBbs* b = state_.Find(id);
    return b && seq <= b->Sequence;
  }
  void Stage(const std::string& outbox, const std::string& name, const std::string& bytes,
             std::vector<Staged>& staged) {
    const std::string folder = outbox + "/" + kStagingFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail(folder);
    staged.push_back({outbox, name});
    machine::WriteWholeFile(folder + "/" + name, bytes, kPacketFileMode);
  }
  static void Unstage(const std::vector<Staged>& staged) {
    for (const Staged& s : staged)
      ::unlink((s.outbox + "/" + kStagingFolder + "/" + s.name).c_str());
    for (const Staged& s : staged) ::rmdir((s.outbox + "/" + kStagingFolder).c_str());
  }
  void Publish(const std::vector<Staged>& staged) {
    for (const Staged& s : staged) {
      const std::string from = s.outbox + "/" + kStagingFolder + "/" + s.name;
      if (::rename(from.c_str(), (s.outbox + "/" + s.name).c_str()) != 0)
        Problem(ErrnoText(from) + " (the next run sends it)");
    }
    for (const Staged& s : staged) ::rmdir((s.outbox + "/" + kStagingFolder).c_str());
  }
  // Saves the league file with the mail it brought, under the data lock:
  // the mail first, skipping what an interrupted run already stored, then
  // the league file, whose save is the commit.
  void Commit(const std::vector<players::MessageRecord>& mail);
  void Remove(const std::string& in_dir, const std::string& name, const char* what);
  void MoveAside(const std::string& in_dir, const std::string& name, const std::string& reason);

  std::string dir_;
  const LeagueSettings& settings_;
  const machine::Clock& clock_;
  ImportReport& report_;
  RunLock lock_;
  Members members_;
  SigningKey key_;
  std::unordered_map<std::string, std::string> keys_;
  LeagueState state_;
};

// The names in `folder` but "." and ".."; empty when it cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
  if (!d) return names;
  while (dirent* e = ::readdir(d.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  return names;
}

void Exchange::Recover(const std::string& outbox) {
  const std::string folder = outbox + "/" + kStagingFolder;
  for (const std::string& name : Entries(folder)) {
    const std::string path = folder + "/" + name;
    std::string id;
    uint64_t seq = 0;
    if (ParsePacketName(name, id, seq) && Committed(id, seq)) {
      if (::rename(path.c_str(), (outbox + "/" + name).c_str()) != 0) Problem(ErrnoText(path));
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      Problem(ErrnoText(path));
    }
  }
  ::rmdir(folder.c_str());
  // An older door wrote through ".vorrel-<pid>" folders and counted a
  // packet as sent only after moving it out: what one left was never sent.
  for (const std::string& name : Entries(outbox)) {
    if (!name.starts_with(".vorrel-") || name.size() == 8 ||
        name.find_first_not_of("0123456789", 8) != std::string::npos)
      continue;
    const std::string old = outbox + "/" + name;
    for (const std::string& inside : Entries(old)) ::unlink((old + "/" + inside).c_str());
    if (::rmdir(old.c_str()) != 0) Problem(ErrnoText(old));
  }
}

void Exchange::Commit(const std::vector<players::MessageRecord>& mail) {
  machine::DataLock lock(dir_);
  if (!mail.empty()) {
    machine::RecordFile file(dir_ + "/" + players::kMessageFileName, players::kMessageRecordLength);
    auto key = [](const players::MessageRecord& m) {
      return machine::TrimRight(m.MessageLine1) + "\t" + machine::TrimRight(m.MessageLine2) + "\t" +
             machine::TrimRight(m.MessageLine3);
    };
    std::unordered_set<std::string> stored;
    std::vector<int> free;
    float highest = 0;
    const int slots = file.Count();
    for (int n = 1; n <= slots; ++n) {
      std::optional<std::string> rec = file.Read(n);
      if (!rec) break;
      players::MessageRecord m = players::DecodeMessage(*rec);
      if (players::SaneMessageNumber(m.MessageNumber) && m.MessageNumber > highest)
        highest = m.MessageNumber;
      // Free as the game's own writer takes them: emptied, or never written.
      if (machine::TrimRight(m.MessageTo) == players::kEmptySlot ||
          rec->find_first_not_of('\0') == std::string::npos)
        free.push_back(n);
      else if (machine::TrimRight(m.MessageFrom) == kLeagueControl)
        stored.insert(key(m));
    }
    size_t next_free = 0;
    int append = slots + 1;
    for (players::MessageRecord m : mail) {
      if (!stored.insert(key(m)).second) continue;
      m.MessageNumber = ++highest;
      file.Write(next_free < free.size() ? free[next_free++] : append++, players::EncodeMessage(m));
    }
  }
  SaveLeague(dir_, state_);
}

void Exchange::Remove(const std::string& in_dir, const std::string& name, const char* what) {
  const std::string path = in_dir + "/" + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    Problem(path + ": " + what + ", but not removed: " + std::strerror(errno));
}

void Exchange::MoveAside(const std::string& in_dir, const std::string& name,
                         const std::string& reason) {
  report_.rejected.push_back(name + ": " + reason);
  Log(dir_, "packet " + name + " rejected: " + reason, clock_);
  const std::string folder = in_dir + "/" + kRejectedFolder;
  struct stat st {};
  if (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) {
    Problem(ErrnoText(folder) + "; " + name + " is left in " + in_dir);
    return;
  }
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Problem(folder + " is not a folder; " + name + " is left in " + in_dir);
    return;
  }
  std::string target = folder + "/" + name;
  for (int i = 1; ::access(target.c_str(), F_OK) == 0; ++i)
    target = folder + "/" + name + "." + std::to_string(i);
  if (::rename((in_dir + "/" + name).c_str(), target.c_str()) != 0)
    Problem(ErrnoText(in_dir + "/" + name) + " (could not be moved into " + folder + ")");
}

void Exchange::Scan(const Source& from, std::vector<Incoming>& incoming) {
  const std::string& in_dir = from.in_dir;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(in_dir.c_str()), ::closedir);
  if (!d) {
    Problem(ErrnoText(in_dir));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d.get()))
    if (IsPacketName(e->d_name)) names.push_back(e->d_name);
  d.reset();
  std::sort(names.begin(), names.end());

  const Trust trust{settings_.Secret, &keys_};
  const int64_t now = clock_.EpochSeconds();
  const int64_t oldest = now - int64_t{settings_.ExpireDays} * 24 * 60 * 60;
  for (const std::string& name : names) {
    const std::string path = in_dir + "/" + name;
    struct stat st {};
    // Symbolic links and other non-files are not packets.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    PacketResult r;
    std::string bytes;
    if (static_cast<uint64_t>(st.st_size) > kMaxPacketBytes) {
      r.reason = "larger than " + std::to_string(kMaxPacketBytes) + " bytes";
    } else {
      // A packet this user cannot read is left where it is and reported;
      // it must not keep every later packet from being taken.
      try {
        std::optional<std::string> read = machine::ReadWholeFile(path);
        if (!read) continue;  // taken away meanwhile
        bytes = std::move(*read);
      } catch (const std::exception& e) {
        Problem(e.what());
        continue;
      }
      r = ReadPacket(bytes, trust, settings_.League);
    }
    if (!r.packet) {
      MoveAside(in_dir, name, r.reason);
      continue;
    }
    const Packet& p = *r.packet;
    if (p.BbsId == settings_.BbsId) {
      report_.own.push_back(name);
      Remove(in_dir, name, "this BBS's own packet came back");
      continue;
    }
    const int64_t time = UtcSeconds(p.Time);
    if (time > now + kFutureLimit || p.Sequence > static_cast<uint64_t>(now + kFutureLimit)) {
      const std::string why = name + ": dated more than a day ahead of this BBS's clock (" +
                              p.Time + ", sequence " + std::to_string(p.Sequence) +
                              "); held back in " + in_dir;
      report_.held.push_back(why);
      Log(dir_, "packet " + why, clock_);
      continue;
    }
    // A member signs its own packets: a version 1 packet in its name is
    // the copy it sends for BBSes still on version 1, or a forgery. A
    // packet older than the table keeps is stale.
    if ((p.Version == kPacketVersion1 && members_.Keys.count(p.BbsId)) || time < oldest) {
      report_.already.push_back(name);
      Remove(in_dir, name, "not needed");
      continue;
    }
    incoming.push_back({&from, name, std::move(bytes), std::move(*r.packet)});
  }
}

void Exchange::Import(const std::vector<Source>& sources) {
  std::vector<Incoming> incoming;
  for (const Source& from : sources) Scan(from, incoming);
  // Oldest first, so several packets of one BBS are taken in their order;
  // of one export's two versions the signed one first.
  std::stable_sort(incoming.begin(), incoming.end(), [](const Incoming& a, const Incoming& b) {
    if (a.packet.Sequence != b.packet.Sequence) return a.packet.Sequence < b.packet.Sequence;
    return a.packet.Version > b.packet.Version;
  });

  for (size_t from = 0; from < incoming.size(); from += kBatch) {
    const size_t to = std::min(incoming.size(), from + kBatch);
    std::vector<Staged> staged;
    std::vector<players::MessageRecord> mail;
    std::vector<const Incoming*> taken, seen_before;
    for (size_t i = from; i < to; ++i) {
      const Incoming& in = incoming[i];
      const Packet& p = in.packet;
      if (Committed(p.BbsId, p.Sequence)) {
        seen_before.push_back(&in);
        continue;
      }
      const size_t mark = staged.size();
      try {
        for (const std::string& outbox : in.from->pass_to)
          Stage(outbox, PacketFileName(p), in.bytes, staged);
      } catch (const std::exception& e) {
        // Left in the inbox: the next run passes it on with the rest.
        Problem(std::string(e.what()) + "; " + in.name + " is left in " + in.from->in_dir);
        Unstage(std::vector<Staged>(staged.begin() + mark, staged.end()));
        staged.resize(mark);
        continue;
      }
      LeagueBbs& b = state_.Add(p.BbsId);
      b.Name = p.BbsName;
      b.Sequence = p.Sequence;
      b.Time = p.Time;
      b.Version = p.Version;
      b.Best = BestPlayers(p.Players);
      for (const Announcement& a : p.Announcements) {
        std::string id = IdOf(a);
        if (std::find(b.Seen.begin(), b.Seen.end(), id) != b.Seen.end()) continue;
        b.Seen.push_back(id);
        players::MessageRecord m;
        m.MessageTo = "ALL";
        m.MessageFrom = kLeagueControl;
        m.MessageTime = clock_.TimeText();
        m.MessageDate = clock_.DateText();
        m.MessageLine1 = a.Line1;
        m.MessageLine2 =
            a.Line2.empty() ? CleanText("  reported by " + p.BbsName, kLineWidth) : a.Line2;
        m.MessageLine3 = a.Line3;
        mail.push_back(std::move(m));
      }
      if (b.Seen.size() > kSeenKept) b.Seen.erase(b.Seen.begin(), b.Seen.end() - kSeenKept);
      taken.push_back(&in);
    }
    try {
      Commit(mail);
    } catch (const std::exception& e) {
      Problem(std::string(e.what()) + "; the packets are left in their inboxes");
      Unstage(staged);
      Reload();
      return;
    }
    Publish(staged);
    report_.passed_on += staged.size();
    for (const Incoming* in : taken) {
      report_.accepted.push_back(in->name);
      Remove(in->from->in_dir, in->name, "taken");
    }
    for (const Incoming* in : seen_before) {
      report_.already.push_back(in->name);
      Remove(in->from->in_dir, in->name, "taken before");
    }
  }
}

std::string Exchange::Export(const std::vector<std::string>& outboxes) {
  Packet p;
  p.League = settings_.League;
  p.BbsId = settings_.BbsId;
  p.BbsName = settings_.BbsName;
  // Never below the clock either: a league file lost and made anew still
  // sends numbers the other BBSes take as newer.
  const int64_t now = clock_.EpochSeconds();
  p.Sequence = std::max<uint64_t>(state_.OwnSequence + 1, now > 0 ? static_cast<uint64_t>(now) : 1);
  p.Time = UtcText(now);
  std::vector<OwnAnnouncement> own;
  {
    machine::DataLock lock(dir_);
    p.Players = OwnPlayers(players::LoadPlayerList(dir_));
    own = OwnAnnouncements(dir_);
  }
  std::unordered_set<std::string> sent(state_.Sent.begin(), state_.Sent.end());
  std::vector<std::string> still_sent;
  for (const OwnAnnouncement& a : own) {
    if (sent.count(a.a.Id)) {
      still_sent.push_back(a.a.Id);
    } else if (a.number > state_.LastAnnouncementSent &&
               p.Announcements.size() < kMaxAnnouncements) {
      p.Announcements.push_back(a.a);
      still_sent.push_back(a.a.Id);
    }
  }

  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  if (!key_.Empty()) {
    p.Version = kPacketVersion2;
    files.push_back({PacketFileName(p), EncodePacket(p, key_)});
  }
  if (!settings_.Secret.empty()) {
    p.Version = kPacketVersion1;
    files.push_back({PacketFileName(p), EncodePacket(p, settings_.Secret)});
  }
  std::vector<Staged> staged;
  try {
    for (const std::string& outbox : outboxes)
      for (const auto& [name, bytes] : files) Stage(outbox, name, bytes, staged);
    state_.OwnId = settings_.BbsId;
    state_.OwnSequence = p.Sequence;
    state_.Sent = std::move(still_sent);
    Commit({});
  } catch (const std::exception&) {
    Unstage(staged);
    Reload();  // nothing of it counts as sent
    throw;
  }
  Publish(staged);
  for (const Staged& s : staged) report_.sent.push_back(s.outbox + "/" + s.name);
  return outboxes.empty() || files.empty() ? "" : outboxes.front() + "/" + files.front().first;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The outboxes a packet from `in_dir` is passed on to: every link's but
// the one it came from.
std::vector<std::string> PassTo(const LeagueSettings& settings, const std::string& in_dir) {
  std::vector<std::string> out;
  for (const LeagueLink& l : settings.Links)
    if (!SameFolder(l.Inbox, in_dir)) out.push_back(l.Outbox);
  return out;
}

}  // namespace

std::optional<LeagueSettings> ReadLeagueSettings(const std::string& dir, std::string& problem) {
  problem.clear();
  namespace key = machine::setting;
  const machine::Settings cfg = machine::SettingsOf(dir);
  if (cfg.Text(key::kLeague).empty()) return std::nullopt;
  LeagueSettings s;
  s.League = cfg.Text(key::kLeague);
  s.BbsId = cfg.Text(key::kLeagueBbs);
  s.Secret = cfg.Text(key::kLeagueSecret);
  s.BbsName = cfg.Given(key::kLeagueBbsName) ? cfg.Text(key::kLeagueBbsName) : s.BbsId;
  s.Members = cfg.Text(key::kLeagueMembers);
  if (!s.Members.empty() && s.Members[0] != '/') s.Members = dir + "/" + s.Members;
  s.ExpireDays = static_cast<int>(cfg.Number(key::kLeagueExpireDays));
  for (const std::string& line : cfg.Lines(key::kLeagueLink)) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
      size_t end = line.find_first_of(" \t", at);
      words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
      at = end;
    }
    if (words.size() != 3 || !ValidBbsId(words[0])) {
      problem = "LEAGUE_LINK=" + CleanText(line, 80) +
                ": give a name (letters, digits, '_', '-' or '.'), the outbox and the inbox, "
                "with no blanks in the paths";
      return s;
    }
    auto in_dir = [&dir](const std::string& path) {
      return path[0] == '/' ? path : dir + "/" + path;
    };
    s.Links.push_back({words[0], in_dir(words[1]), in_dir(words[2])});
  }
  if (!ValidLeagueName(s.League))
    problem = "LEAGUE= must be 1 to 30 plain characters";
  else if (!ValidBbsId(s.BbsId))
    problem = "LEAGUE_BBS= must be 1 to 16 letters, digits, '_', '-' or '.'";
  else if (!ValidText(s.BbsName, kBbsNameWidth))
    problem = "LEAGUE_BBS_NAME= must be 1 to 40 characters";
  return s;
}

Members LoadMembers(const LeagueSettings& settings) {
  Members m;
  if (settings.Members.empty()) return m;
  std::optional<std::string> text;
  try {
    text = machine::ReadWholeFile(settings.Members);
  } catch (const std::exception& e) {
    m.Problems.push_back(std::string("the members file ") + e.what());
    return m;
  }
  if (!text) {
    m.Problems.push_back(settings.Members + ": the members file (LEAGUE_MEMBERS=) is missing");
    return m;
  }
  size_t start = 0;
  for (int number = 1; start < text->size(); ++number) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < 2 && (at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
      size_t stop = line.find_first_of(" \t\r", at);
      words.push_back(line.substr(at, stop == std::string::npos ? stop : stop - at));
      at = stop;
    }
    if (words.empty() || words[0][0] == '#') continue;
    const std::string where = settings.Members + ":" + std::to_string(number) + ": ";
    if (words.size() < 2 || !ValidBbsId(words[0]) || !ValidPublicKeyHex(words[1]))
      m.Problems.push_back(where + "not a line of \"id key name\" (as vorrel --league-key prints)");
    else if (!m.Keys.emplace(words[0], words[1]).second)
      m.Problems.push_back(where + words[0] + " is listed twice; the first line counts");
  }
  return m;
}

std::string MemberLine(const LeagueSettings& settings, const SigningKey& key) {
  return settings.BbsId + " " + key.PublicHex() + " " + settings.BbsName;
}

SigningKey LoadKey(const std::string& dir) {
  const std::string path = dir + "/" + kKeyFileName;
  std::optional<std::string> pem = machine::ReadWholeFile(path);
  if (!pem) return SigningKey{};
  SigningKey key = SigningKey::FromPem(*pem);
  std::fill(pem->begin(), pem->end(), '\0');
  if (key.Empty()) throw std::runtime_error(path + " does not hold an Ed25519 key");
  return key;
}

SigningKey MakeKey(const std::string& dir) {
  SigningKey have = LoadKey(dir);
  if (!have.Empty()) return have;
  SigningKey key = SigningKey::Generate();
  const std::string path = dir + "/" + kKeyFileName;
  const std::string tmp = path + ".new" + std::to_string(::getpid());
  std::string pem = key.Pem();
  try {
    machine::WriteWholeFile(tmp, "", kKeyFileMode);
    if (::chmod(tmp.c_str(), kKeyFileMode) != 0) Fail(tmp);
    machine::WriteWholeFile(tmp, pem, kKeyFileMode);
  } catch (...) {
    std::fill(pem.begin(), pem.end(), '\0');
    ::unlink(tmp.c_str());
    throw;
  }
  std::fill(pem.begin(), pem.end(), '\0');
  // A link never replaces a key made meanwhile by another run.
  const bool linked = ::link(tmp.c_str(), path.c_str()) == 0;
  const int e = errno;
  ::unlink(tmp.c_str());
  if (!linked && e != EEXIST) {
    errno = e;
    Fail(path);
  }
  return LoadKey(dir);
}

std::string ExportLeague(const std::string& dir, const std::string& out_dir,
                         const LeagueSettings& settings, const machine::Clock& clock) {
  ImportReport report;
  Exchange x(dir, settings, clock, report);
  x.Recover(out_dir);
  return x.Export({out_dir});
}

ImportReport ImportLeague(const std::string& dir, const std::string& in_dir,
                          const LeagueSettings& settings, const machine::Clock& clock) {
  ImportReport report;
  Exchange x(dir, settings, clock, report);
  std::vector<std::string> pass_to = PassTo(settings, in_dir);
  for (const std::string& outbox : pass_to) x.Recover(outbox);
  x.Import({{in_dir, pass_to}});
  // Whatever came in shows in the bulletins at once, however the import was started.
  RefreshBulletins(dir, clock);
  return report;
}

ImportReport RunLeague(const std::string& dir, const LeagueSettings& settings,
                       const machine::Clock& clock) {
  ImportReport report;
  Exchange x(dir, settings, clock, report);
  std::vector<std::string> outboxes;
  for (const LeagueLink& l : settings.Links) {
    x.Recover(l.Outbox);
    outboxes.push_back(l.Outbox);
  }
  std::vector<Exchange::Source> sources;
  for (const LeagueLink& l : settings.Links)
    sources.push_back({l.Inbox, PassTo(settings, l.Inbox)});
  x.Import(sources);
  try {
    x.Export(outboxes);
  } catch (const std::exception& e) {
    report.failed.push_back(std::string(e.what()) + "; this BBS's packet was not sent");
    Log(dir, report.failed.back(), clock);
  }
  RefreshBulletins(dir, clock);
  return report;
}

namespace {

constexpr size_t kShownPerBbs = 5;
// The lines of a page below its title and rule, above its pause.
constexpr size_t kTablePageLines = 20;

uint32_t TopPoints(const players::LeagueTableRow& r) {
  return r.Best.empty() ? 0 : r.Best.front().Points;
}

}  // namespace

std::optional<players::LeagueTable> LeagueTableOf(const std::string& dir, int64_t now) {
  std::string problem;
  std::optional<LeagueSettings> settings = ReadLeagueSettings(dir, problem);
  if (!settings || !ValidBbsId(settings->BbsId)) return std::nullopt;
  LeagueState state = LoadLeague(dir);
  Members members = LoadMembers(*settings);
  const int64_t cutoff = now - int64_t{settings->ExpireDays} * 24 * 60 * 60;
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
  for (const LeagueBbs& b : state.Bbses) {
    if (b.Id == settings->BbsId || UtcSeconds(b.Time) < cutoff) continue;
    if (!settings->Members.empty() && b.Version == kPacketVersion2 && !members.Keys.count(b.Id))
      continue;
    table.Rows.push_back(row(b.Name, "reported " + ShownDate(b.Time), b.Best));
  }
  std::stable_sort(table.Rows.begin(), table.Rows.end(),
                   [](const players::LeagueTableRow& a, const players::LeagueTableRow& b) {
                     return TopPoints(a) > TopPoints(b);
                   });
  if (table.Rows.size() > kTableBbses) {
    // This BBS's own line (the only one "this BBS") stays, after the best.
    auto own = std::find_if(table.Rows.begin(), table.Rows.end(),
                            [](const auto& r) { return r.Reported == "this BBS"; });
    if (own - table.Rows.begin() >= static_cast<std::ptrdiff_t>(kTableBbses)) {
      players::LeagueTableRow mine = *own;
      table.Rows.resize(kTableBbses);
      table.Rows.push_back(std::move(mine));
    } else {
      table.Rows.resize(kTableBbses);
    }
  }
  return table;
}

void ShowLeagueTable(door::Session& s, players::PlayerContext& p) {
  std::optional<players::LeagueTable> table = LeagueTableOf(p.Directory, s.clock.EpochSeconds());
  if (!table) return;
  // Page by page, a page's lines fitting the sysop's 23-row window (and a
  // caller's 24) with its title and pause: no BBS's block is cut across two
  // pages and the title never scrolls away.
  const std::string title = "League Table: " + players::Shown(table->League);
  size_t used = 0;
  auto heading = [&](bool continued) {
    door::ClearScreen(s, "");
    door::SendColouredLine(s, door::Colour::Blue, continued ? title + " (continued)" : title);
    door::SendColouredLine(s, door::Colour::Green, std::string(75, '='));
    used = 0;
  };
  heading(false);
  for (const players::LeagueTableRow& row : table->Rows) {
    const size_t lines = 1 + std::max<size_t>(row.Best.size(), 1);
    if (used > 0 && used + 1 + lines > kTablePageLines) {
      door::PauseForKey(s);
      heading(true);
    }
    if (used > 0) {
      door::SendLine(s, "");
      ++used;
    }
    door::SendColouredLine(s, door::Colour::Yellow, players::Shown(players::LeagueRowText(row)));
    door::SetColour(s, door::Colour::BrightWhite);
    if (row.Best.empty()) door::SendLine(s, players::kNobodyScored);
    for (const players::LeagueTablePlayer& best : row.Best)
      door::SendLine(s, players::Shown(players::LeaguePlayerText(best)));
    used += lines;
  }
  if (used < kTablePageLines) door::SendLine(s, "");
  door::PauseForKey(s);
}

namespace {

int KeyCommand(const std::string& dir, const LeagueSettings& settings) {
  // Not while a run is at work: it removes a key file half made.
  RunLock lock(dir);
  SigningKey key = MakeKey(dir);
  std::cout << "vorrel: this BBS's league key is in " << kKeyFileName
            << " in the data directory, readable by this user alone: keep it there and give it "
               "to nobody.\n"
               "vorrel: the line for the members file (LEAGUE_MEMBERS=) of every BBS of the "
               "league, this one's too:\n"
            << MemberLine(settings, key) << "\n";
  return 0;
}

}  // namespace

namespace {

// What a league command did, said the way the sysop reads a cron mail: what
// went wrong on standard error, and with -v what was taken and written. The
// exit status: 1 when anything went wrong.
int PrintReport(const ImportReport& r, LeagueCommand what, bool verbose) {
  for (const std::string& line : r.rejected)
    std::cerr << "vorrel: rejected " << line << " (moved into the inbox's " << kRejectedFolder
              << " folder)\n";
  for (const std::string& line : r.held) std::cerr << "vorrel: held back " << line << "\n";
  for (const std::string& line : r.failed) std::cerr << "vorrel: " << line << "\n";
  if (verbose) {
    if (what != LeagueCommand::kExport)
      std::cout << "vorrel: took " << r.accepted.size() << " packets, passed on " << r.passed_on
                << " copies, removed " << r.already.size() << " taken before and " << r.own.size()
                << " of this BBS's own; rejected " << r.rejected.size() << ", held back "
                << r.held.size() << "\n";
    for (const std::string& path : r.sent) std::cout << "vorrel: wrote " << path << "\n";
  }
  return r.Troubled() ? 1 : 0;
}

}  // namespace

int RunLeagueCommand(LeagueCommand what, std::string_view command, const std::string& folder,
                     bool verbose) {
  const std::string dir = ".";
  // Whatever root made here (the key, the league file, the lock, folders in
  // the outboxes) would be root's, and the BBS's own runs would fail on it.
  struct stat data {};
  if (::geteuid() == 0 && ::stat(dir.c_str(), &data) == 0 && data.st_uid != 0) {
    std::cerr << "vorrel: run " << command
              << " as the user the BBS runs as (the owner of this data directory), not as "
                 "root: what root made here would be root's\n";
    return 1;
  }
  std::string problem;
  std::optional<LeagueSettings> settings;
  try {
    settings = ReadLeagueSettings(dir, problem);
    const machine::Settings cfg = machine::SettingsOf(dir);
    for (const std::string& line : cfg.Problems()) std::cerr << "vorrel: " << line << "\n";
  } catch (const std::exception& e) {  // a vorrel.cfg this user may not read
    std::cerr << "vorrel: " << e.what() << "\n";
    return 1;
  }
  if (!settings) {
    std::cerr << "vorrel: no league is set up here: add LEAGUE=, LEAGUE_BBS= and "
                 "LEAGUE_MEMBERS= to vorrel.cfg in the data directory\n";
    return 1;
  }
  if (!problem.empty()) {
    std::cerr << "vorrel: vorrel.cfg: " << problem << "\n";
    return 1;
  }
  machine::SystemClock clock;
  try {
    if (what == LeagueCommand::kKey) return KeyCommand(dir, *settings);
    if (LoadKey(dir).Empty() && settings->Secret.empty()) {
      std::cerr << "vorrel: this BBS has no league key and LEAGUE_SECRET= is not set: run "
                   "vorrel --league-key in the data directory\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "vorrel: " << e.what() << "\n";
    return 1;
  }
  struct stat st {};
  if (!settings->Secret.empty() && ::stat(machine::kSettingsFileName, &st) == 0 &&
      (st.st_mode & S_IROTH))
    std::cerr << "vorrel: warning: vorrel.cfg holds the league secret and every user can read "
                 "it; run: chmod o-r vorrel.cfg\n";
  if (what == LeagueCommand::kRun && settings->Links.empty()) {
    std::cerr << "vorrel: no LEAGUE_LINK= lines in vorrel.cfg: name each link as "
                 "LEAGUE_LINK=NAME OUTBOX INBOX\n";
    return 1;
  }
  const bool takes_folder = what == LeagueCommand::kExport || what == LeagueCommand::kImport;
  if (takes_folder && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    std::cerr << "vorrel: " << folder << ": no such folder\n";
    return 1;
  }
  ImportReport r;
  try {
    if (what == LeagueCommand::kExport)
      r.sent.push_back(ExportLeague(dir, folder, *settings, clock));
    else if (what == LeagueCommand::kImport)
      r = ImportLeague(dir, folder, *settings, clock);
    else
      r = RunLeague(dir, *settings, clock);
  } catch (const std::exception& e) {
    std::cerr << "vorrel: " << e.what() << "\n";
    return 1;
  }
  return PrintReport(r, what, verbose);
}

}  // namespace league
