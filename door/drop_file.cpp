// Parsing of the door configuration file, the classic drop file and
// DOOR32.SYS. A BBS writes these, often with fields left empty or set to
// placeholders, so every field has a default and nothing here fails.
#include "door/drop_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "machine/basic_text.h"

namespace door {
namespace {

constexpr size_t kDropEntries = 35;
constexpr size_t kDoor32Lines = 11;

std::string_view Trim(std::string_view s) {
  return machine::Trim(s, " \t");
}

// Lines without the trailing empty ones a BBS may leave behind.
std::vector<std::string> MeaningfulLines(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

std::optional<CommType> CommTypeOf(std::string_view line) {
  std::optional<long long> n = ParseWholeNumber(line);
  if (!n || *n < 0 || *n > 2) return std::nullopt;
  return static_cast<CommType>(*n);
}

// Keeps a note short and printable whatever bytes the field held.
std::string Quoted(std::string_view field) {
  std::string out = "\"";
  for (char c : field.substr(0, 40)) {
    const unsigned char u = static_cast<unsigned char>(c);
    out.push_back(u >= 32 && u < 127 ? c : '?');
  }
  if (field.size() > 40) out += "...";
  return out + "\"";
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A file converted to DOS endings twice ends its lines in CR CR LF; a
    // CR left on a name or a port path would make it another name.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::array<std::string, 5> ParseDoorConfig(std::string_view text) {
  std::array<std::string, 5> out;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < out.size() && i < lines.size(); ++i) out[i] = std::move(lines[i]);
  return out;
}

std::array<std::string, 36> ParseDropFile(std::string_view text) {
  std::array<std::string, 36> out;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 1; i <= kDropEntries && i <= lines.size(); ++i) out[i] = std::move(lines[i - 1]);
  return out;
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsDoor32Name(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  static constexpr std::string_view kName = "DOOR32.SYS";
  return base.size() == kName.size() &&
         std::equal(base.begin(), base.end(), kName.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

bool LooksLikeDoor32(std::string_view text) {
  std::vector<std::string> lines = MeaningfulLines(text);
  return lines.size() == kDoor32Lines && CommTypeOf(lines[0]).has_value();
}

Door32 ParseDoor32(std::string_view text) {
  Door32 d;
  std::vector<std::string> lines = MeaningfulLines(text);
  if (lines.size() < kDoor32Lines) {
    d.notes.push_back("DOOR32.SYS has " + std::to_string(lines.size()) + " of its " +
                      std::to_string(kDoor32Lines) + " lines");
  }
  lines.resize(std::max(lines.size(), kDoor32Lines));

  d.comm_type = CommTypeOf(lines[0]);
  if (!d.comm_type) d.notes.push_back("comm type " + Quoted(lines[0]) + " is not 0, 1 or 2");

  std::optional<long long> handle = ParseWholeNumber(lines[1]);
  if (handle && *handle >= 0 && *handle <= INT_MAX) {
    d.handle = static_cast<int>(*handle);
  } else if (!handle || *handle != kNoHandle) {
    d.notes.push_back("handle " + Quoted(lines[1]) + " is no descriptor number");
  }

  d.baud = Trim(lines[2]);
  d.bbs_id = lines[3];
  d.real_name = std::string(Trim(lines[5]));
  d.caller_name = std::string(Trim(lines[6]));
  if (d.caller_name.empty()) {
    d.caller_name = d.real_name;
    if (!d.real_name.empty()) d.notes.push_back("no alias: the real name is used");
  }

  d.time_left = ParseWholeNumber(lines[8]);
  if (!d.time_left || *d.time_left <= 0) {
    d.notes.push_back("time left " + Quoted(lines[8]) +
                      " is no allowance: " + std::to_string(kRemoteMinutes) + " minutes taken");
  }

  d.emulation = ParseWholeNumber(lines[9]);
  if (!d.emulation) {
    d.notes.push_back("emulation " + Quoted(lines[9]) + " is no number: ANSI colour taken");
  } else if (*d.emulation < 0 || *d.emulation > 4) {
    d.notes.push_back("emulation " + Quoted(lines[9]) + " is not 0 to 4: ANSI colour taken");
  }

  std::optional<long long> node = ParseWholeNumber(lines[10]);
  if (node && *node >= 1 && *node <= INT_MAX) {
    d.node = static_cast<int>(*node);
  } else {
    d.notes.push_back("node " + Quoted(lines[10]) + " is no node number: node 1 taken");
  }
  return d;
}

int RemoteAllowance(const Door32& d) {
  if (!d.time_left || *d.time_left <= 0) return kRemoteMinutes;
  return static_cast<int>(std::min<long long>(*d.time_left, kRemoteMinutes));
}

bool WantsColour(const Door32& d) {
  return !d.emulation || *d.emulation != 0;
}

}  // namespace door
