#include "league/league_file.h"

#include <algorithm>
#include <cmath>

#include "machine/basic_text.h"
#include "machine/record_file.h"

namespace league {
namespace {

constexpr size_t kIdAt = 1;
// 'O'
constexpr size_t kOwnSeqAt = 17, kSeqWidth = 20, kOwnLastAt = 37;
// 'B'
constexpr size_t kNameAt = 17, kBbsSeqAt = 57, kTimeAt = 77, kTimeWidth = 20, kVersionAt = 97;
// 'S' and 'N'
constexpr size_t kIdsAt = 17, kIdsPerRecord = 6;
// 'P'
constexpr size_t kPlayerAt = 17, kPointsAt = 37, kInMazeAt = 41;

std::string Blank() {
  return std::string(kLeagueRecordLength, ' ');
}

std::string Trimmed(std::string_view rec, size_t at, size_t width) {
  return machine::TrimRight(machine::GetText(rec, at, width));
}

uint64_t SequenceField(std::string_view rec, size_t at) {
  std::string text = Trimmed(rec, at, kSeqWidth);
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > kMaxSequence / 10) return 0;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n > kMaxSequence ? 0 : n;
}

// Lists of announcement ids as records of `kind`, 6 to a record.
void PutIds(std::string& out, char kind, const std::string& id,
            const std::vector<std::string>& ids) {
  for (size_t i = 0; i < ids.size(); i += kIdsPerRecord) {
    std::string rec = Blank();
    rec[0] = kind;
    machine::PutText(rec, kIdAt, kBbsIdWidth, id);
    for (size_t j = 0; j < kIdsPerRecord && i + j < ids.size(); ++j)
      machine::PutText(rec, kIdsAt + j * kAnnouncementIdLength, kAnnouncementIdLength, ids[i + j]);
    out += rec;
  }
}

void GetIds(std::string_view rec, std::vector<std::string>& ids, size_t most) {
  for (size_t j = 0; j < kIdsPerRecord && ids.size() < most; ++j) {
    std::string id =
        machine::GetText(rec, kIdsAt + j * kAnnouncementIdLength, kAnnouncementIdLength);
    if (ValidAnnouncementId(id)) ids.push_back(id);
  }
}

}  // namespace

LeagueBbs* LeagueState::Find(const std::string& id) {
  if (index_.size() != Bbses.size()) Reindex();
  auto at = index_.find(id);
  return at == index_.end() ? nullptr : &Bbses[at->second];
}

LeagueBbs& LeagueState::Add(const std::string& id) {
  if (LeagueBbs* b = Find(id)) return *b;
  Bbses.push_back(LeagueBbs{});
  Bbses.back().Id = id;
  index_[id] = Bbses.size() - 1;
  return Bbses.back();
}

void LeagueState::Reindex() {
  index_.clear();
  for (size_t i = 0; i < Bbses.size(); ++i) index_.emplace(Bbses[i].Id, i);
}

std::vector<LeaguePlayer> BestPlayers(const std::vector<LeaguePlayer>& players) {
  std::vector<LeaguePlayer> best;
  for (const LeaguePlayer& p : players)
    if (p.InMaze && p.Points > 0) best.push_back(p);
  std::stable_sort(best.begin(), best.end(), [](const LeaguePlayer& a, const LeaguePlayer& b) {
    return a.Points > b.Points;
  });
  if (best.size() > kBestKept) best.resize(kBestKept);
  return best;
}

std::string EncodeLeague(const LeagueState& state) {
  std::string out;
  std::string own = Blank();
  own[0] = 'O';
  machine::PutText(own, kIdAt, kBbsIdWidth, state.OwnId);
  machine::PutText(own, kOwnSeqAt, kSeqWidth, std::to_string(state.OwnSequence));
  machine::PutSingle(own, kOwnLastAt, state.LastAnnouncementSent);
  out += own;
  for (const LeagueBbs& b : state.Bbses) {
    std::string rec = Blank();
    rec[0] = 'B';
    machine::PutText(rec, kIdAt, kBbsIdWidth, b.Id);
    machine::PutText(rec, kNameAt, kBbsNameWidth, b.Name);
    machine::PutText(rec, kBbsSeqAt, kSeqWidth, std::to_string(b.Sequence));
    machine::PutText(rec, kTimeAt, kTimeWidth, b.Time);
    rec[kVersionAt] = static_cast<char>('0' + b.Version);
    out += rec;
    for (const LeaguePlayer& p : b.Best) {
      std::string pl = Blank();
      pl[0] = 'P';
      machine::PutText(pl, kIdAt, kBbsIdWidth, b.Id);
      machine::PutText(pl, kPlayerAt, kPlayerNameWidth, p.Name);
      machine::PutSingle(pl, kPointsAt, static_cast<float>(p.Points));
      machine::PutInt16(pl, kInMazeAt, p.InMaze ? 1 : 0);
      out += pl;
    }
    PutIds(out, 'N', b.Id, b.Seen);
  }
  PutIds(out, 'S', state.OwnId, state.Sent);
  return out;
}

LeagueState DecodeLeague(std::string_view bytes) {
  LeagueState state;
  for (size_t at = 0; at + kLeagueRecordLength <= bytes.size(); at += kLeagueRecordLength) {
    std::string_view rec = bytes.substr(at, kLeagueRecordLength);
    std::string id = Trimmed(rec, kIdAt, kBbsIdWidth);
    if (!ValidBbsId(id)) continue;
    if (rec[0] == 'O') {
      state.OwnId = id;
      state.OwnSequence = SequenceField(rec, kOwnSeqAt);
      float last = machine::GetSingle(rec, kOwnLastAt);
      state.LastAnnouncementSent = last >= 0 && last == std::floor(last) ? last : 0;
    } else if (rec[0] == 'B' && !state.Find(id)) {
      LeagueBbs b;
      b.Id = id;
      b.Name = CleanText(Trimmed(rec, kNameAt, kBbsNameWidth), kBbsNameWidth);
      b.Sequence = SequenceField(rec, kBbsSeqAt);
      b.Time = Trimmed(rec, kTimeAt, kTimeWidth);
      b.Version = rec[kVersionAt] == '2' ? kPacketVersion2 : kPacketVersion1;
      state.Add(id) = std::move(b);
    } else if (rec[0] == 'P') {
      LeagueBbs* b = state.Find(id);
      float points = machine::GetSingle(rec, kPointsAt);
      if (!b || b->Best.size() >= kBestKept || !(points >= 0 && points <= kMaxPoints)) continue;
      std::string name = CleanText(Trimmed(rec, kPlayerAt, kPlayerNameWidth), kPlayerNameWidth);
      b->Best.push_back(LeaguePlayer{name, static_cast<uint32_t>(points),
                                     machine::GetInt16(rec, kInMazeAt) == 1});
    } else if (rec[0] == 'N') {
      if (LeagueBbs* b = state.Find(id)) GetIds(rec, b->Seen, kSeenKept);
    } else if (rec[0] == 'S') {
      GetIds(rec, state.Sent, kSentKept);
    }
  }
  return state;
}

LeagueState LoadLeague(const std::string& dir) {
  std::optional<std::string> bytes = machine::ReadWholeFile(dir + "/" + kLeagueFileName);
  return bytes ? DecodeLeague(*bytes) : LeagueState{};
}

void SaveLeague(const std::string& dir, const LeagueState& state) {
  machine::ReplaceFile(dir + "/" + kLeagueFileName, EncodeLeague(state));
}

}  // namespace league
