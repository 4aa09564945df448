// Whether the data files of a directory still parse: the player file, the
// message file, the maze list and every room file have whole records only,
// and each record's fields hold values the game could have written. Used
// after faults, hang-ups, kills and long random sessions, where a torn or
// half-written record is the damage to find.
//
// A snapshot of the files lets a test say more: that every record is as it
// was before, or one of the versions a good run wrote.
#pragma once

#include <dirent.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "machine/record_file.h"
#include "tests/support/room_file.h"

namespace data_check {

inline constexpr size_t kPlayerLength = 88;
inline constexpr size_t kMessageLength = 287;
using test_support::kRoomFileLength;
inline constexpr size_t kListLength = 30;

// Data file name -> its bytes.
using Snapshot = std::map<std::string, std::string>;

// The record length of a data file, or 0 when `name` is no data file.
inline size_t RecordLength(const std::string& name) {
  if (name == "VORREL.USR") return kPlayerLength;
  if (name == "VORREL.MSG") return kMessageLength;
  if (name == "MAZES.DAT") return kListLength;
  static const std::regex room_file("[0-9]+\\.MAZ");
  if (std::regex_match(name, room_file)) return 16;
  return 0;
}

inline std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

inline Snapshot Take(const std::string& dir) {
  Snapshot snap;
  for (const std::string& n : FileNames(dir)) {
    if (RecordLength(n) == 0) continue;
    if (auto bytes = machine::ReadWholeFile(dir + "/" + n)) snap[n] = *bytes;
  }
  return snap;
}

namespace detail {

inline bool Printable(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 32) return false;
  }
  return true;
}

inline bool Blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

inline bool WholeNumber(float v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e7f;
}

inline bool DateText(std::string_view t) {
  static const std::regex date("[0-9]{2}-[0-9]{2}-[0-9]{4}");
  return std::regex_match(std::string(t), date);
}

inline bool TimeText(std::string_view t) {
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_match(std::string(t), time);
}

// Raw float bits, so NaN and infinities are seen (the codec reads them as 0).
inline float RawSingle(std::string_view rec, size_t offset) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(rec[offset + i]);
  float f;
  static_assert(sizeof f == sizeof u);
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline std::string PlayerProblem(std::string_view r) {
  using machine::GetInt16;
  if (Blank(r.substr(0, 20)) || !Printable(r.substr(0, 20))) return "name";
  if (GetInt16(r, 20) < 0 || GetInt16(r, 20) > 999) return "maze in play";
  if (GetInt16(r, 22) < 0 || GetInt16(r, 22) > 429) return "current room";
  if (GetInt16(r, 24) < 0 || GetInt16(r, 24) > 4) return "facing";
  for (size_t at = 42; at <= 58; at += 4) {
    if (!WholeNumber(RawSingle(r, at))) return "number at " + std::to_string(at);
  }
  if (!Printable(r.substr(62, 12))) return "weapon or armour";
  if (!DateText(r.substr(76, 10))) return "last play date";
  if (GetInt16(r, 86) < 0) return "plays today";
  return "";
}

inline std::string MessageProblem(std::string_view r) {
  if (Blank(r.substr(0, 20)) || Blank(r.substr(20, 20))) return "addresses";
  if (!TimeText(r.substr(40, 8))) return "time";
  if (!DateText(r.substr(48, 10))) return "date";
  float number = RawSingle(r, 283);
  if (!WholeNumber(number) || number < 1) return "number";
  return "";
}

inline std::string RoomProblem(std::string_view r, int n) {
  using machine::GetInt16;
  if (n == 430) {
    int start = GetInt16(r, 0), end = GetInt16(r, 2);
    return start < 0 || start > 429 || end < 0 || end > 429 ? "start or goal" : "";
  }
  for (size_t f = 0; f < 6; ++f) {
    int to = GetInt16(r, 2 * f);
    if (to < 0 || to > 429) return "exit";
  }
  int contents = GetInt16(r, 12);
  return contents < -5 || contents > 10 ? "contents" : "";
}

}  // namespace detail

// Every damage found in the data files of `snap`: a file that is not whole
// records, a room file that is not 430 of them, a record of impossible
// fields. Empty when every file parses.
inline std::vector<std::string> Problems(const Snapshot& snap) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : snap) {
    const size_t length = RecordLength(name);
    const bool room_file = length == 16;
    if (room_file ? bytes.size() != kRoomFileLength : bytes.size() % length != 0) {
      out.push_back(name + ": " + std::to_string(bytes.size()) + " bytes");
      continue;
    }
    for (size_t at = 0; at < bytes.size(); at += length) {
      std::string_view rec = std::string_view(bytes).substr(at, length);
      const int n = static_cast<int>(at / length) + 1;
      std::string why;
      if (name == "VORREL.USR") why = detail::PlayerProblem(rec);
      if (name == "VORREL.MSG") why = detail::MessageProblem(rec);
      if (name == "MAZES.DAT" && !detail::Printable(rec)) why = "name";
      if (room_file) why = detail::RoomProblem(rec, n);
      if (!why.empty()) out.push_back(name + " record " + std::to_string(n) + ": " + why);
    }
  }
  return out;
}

inline std::vector<std::string> Problems(const std::string& dir) {
  return Problems(Take(dir));
}

// Every version each record of each file took: [file][record number].
using Versions = std::map<std::string, std::map<int, std::set<std::string>>>;

inline void AddVersions(Versions& v, const Snapshot& snap) {
  for (const auto& [name, bytes] : snap) {
    const size_t length = RecordLength(name);
    for (size_t at = 0; at + length <= bytes.size(); at += length)
      v[name][static_cast<int>(at / length) + 1].insert(bytes.substr(at, length));
  }
}

// Records of `after` that are none of the versions in `allowed` (a file or
// record missing from `after` that `allowed` has is fine: never written).
// `skip` names records a test checks otherwise, as "VORREL.USR#1".
inline std::vector<std::string> UnexpectedRecords(const Snapshot& after, const Versions& allowed,
                                                  const std::set<std::string>& skip = {}) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : after) {
    const size_t length = RecordLength(name);
    for (size_t at = 0; at + length <= bytes.size(); at += length) {
      const int n = static_cast<int>(at / length) + 1;
      const std::string id = name + "#" + std::to_string(n);
      if (skip.count(id)) continue;
      auto file = allowed.find(name);
      bool known = file != allowed.end() && file->second.count(n) &&
                   file->second.at(n).count(bytes.substr(at, length));
      if (!known) out.push_back(id);
    }
  }
  return out;
}

// The joined lines, for a failure message.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace data_check
