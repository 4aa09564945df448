#include "league/league_file.h"

#include <algorithm>
#include <cmath>

#include "platform/basic_text.h"
#include "platform/record_file.h"

namespace league {
namespace {

constexpr size_t kIdAt = 1;
// 'O'
constexpr size_t kOwnSeqAt = 17, kSeqWidth = 20, kOwnLastAt = 37;
// 'B'
constexpr size_t kNameAt = 17, kBbsSeqAt = 57, kTimeAt = 77, kTimeWidth = 20;
// 'P'
constexpr size_t kPlayerAt = 17, kPointsAt = 37, kInMazeAt = 41;

std::string Blank() {
  return std::string(kLeagueRecordLength, ' ');
}

std::string Trimmed(std::string_view rec, size_t at, size_t width) {
  return platform::TrimRight(platform::GetText(rec, at, width));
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

}  // namespace

LeagueBbs* LeagueState::Find(const std::string& id) {
  for (LeagueBbs& b : Bbses)
    if (b.Id == id) return &b;
  return nullptr;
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
  platform::PutText(own, kIdAt, kBbsIdWidth, state.OwnId);
  platform::PutText(own, kOwnSeqAt, kSeqWidth, std::to_string(state.OwnSequence));
  platform::PutSingle(own, kOwnLastAt, state.LastAnnouncementSent);
  out += own;
  for (const LeagueBbs& b : state.Bbses) {
    std::string rec = Blank();
    rec[0] = 'B';
    platform::PutText(rec, kIdAt, kBbsIdWidth, b.Id);
    platform::PutText(rec, kNameAt, kBbsNameWidth, b.Name);
    platform::PutText(rec, kBbsSeqAt, kSeqWidth, std::to_string(b.Sequence));
    platform::PutText(rec, kTimeAt, kTimeWidth, b.Time);
    out += rec;
    for (const LeaguePlayer& p : b.Best) {
      std::string pl = Blank();
      pl[0] = 'P';
      platform::PutText(pl, kIdAt, kBbsIdWidth, b.Id);
      platform::PutText(pl, kPlayerAt, kPlayerNameWidth, p.Name);
      platform::PutSingle(pl, kPointsAt, static_cast<float>(p.Points));
      platform::PutInt16(pl, kInMazeAt, p.InMaze ? 1 : 0);
      out += pl;
    }
  }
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
      float last = platform::GetSingle(rec, kOwnLastAt);
      state.LastAnnouncementSent = last >= 0 && last == std::floor(last) ? last : 0;
    } else if (rec[0] == 'B' && !state.Find(id)) {
      LeagueBbs b;
      b.Id = id;
      b.Name = CleanText(Trimmed(rec, kNameAt, kBbsNameWidth), kBbsNameWidth);
      b.Sequence = SequenceField(rec, kBbsSeqAt);
      b.Time = Trimmed(rec, kTimeAt, kTimeWidth);
      state.Bbses.push_back(std::move(b));
    } else if (rec[0] == 'P') {
      LeagueBbs* b = state.Find(id);
      float points = platform::GetSingle(rec, kPointsAt);
      if (!b || b->Best.size() >= kBestKept || !(points >= 0 && points <= kMaxPoints)) continue;
      std::string name = CleanText(Trimmed(rec, kPlayerAt, kPlayerNameWidth), kPlayerNameWidth);
      b->Best.push_back(LeaguePlayer{name, static_cast<uint32_t>(points),
                                     platform::GetInt16(rec, kInMazeAt) == 1});
    }
  }
  return state;
}

LeagueState LoadLeague(const std::string& dir) {
  std::optional<std::string> bytes = platform::ReadWholeFile(dir + "/" + kLeagueFileName);
  return bytes ? DecodeLeague(*bytes) : LeagueState{};
}

void SaveLeague(const std::string& dir, const LeagueState& state) {
  platform::ReplaceFile(dir + "/" + kLeagueFileName, EncodeLeague(state));
}

}  // namespace league
