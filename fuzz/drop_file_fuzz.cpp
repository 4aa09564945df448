// The door configuration file, the drop file and DOOR32.SYS, as a BBS (or
// anyone who can write to its directory) might leave them. Each input is
// read by all three parsers.
//
// Checks: no entry keeps a line ending, the entries are the text's lines in
// order; DOOR32.SYS values stay in their ranges (a descriptor of -1 or
// more, a node of 1 or more, an allowance of 1 to 35 minutes) and a file
// taken for DOOR32.SYS by its content has a comm type; a whole number read
// back from its own text is the same number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckLine(const std::string& line) {
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  FUZZ_CHECK(line.empty() || line.back() != '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> lines = door::SplitLines(text);
  FUZZ_CHECK(lines.size() <= size);
  for (const std::string& l : lines) CheckLine(l);

  std::array<std::string, 5> config = door::ParseDoorConfig(text);
  for (size_t i = 0; i < config.size(); ++i) {
    FUZZ_CHECK(config[i] == (i < lines.size() ? lines[i] : std::string()));
  }

  std::array<std::string, 36> drop = door::ParseDropFile(text);
  FUZZ_CHECK(drop[0].empty());
  for (size_t i = 1; i < drop.size(); ++i) {
    FUZZ_CHECK(drop[i] == (i <= lines.size() ? lines[i - 1] : std::string()));
  }

  door::Door32 d = door::ParseDoor32(text);
  FUZZ_CHECK(d.handle >= door::kNoHandle);
  FUZZ_CHECK(d.node >= 1);
  int minutes = door::RemoteAllowance(d);
  FUZZ_CHECK(minutes >= 1 && minutes <= door::kRemoteMinutes);
  if (d.time_left && *d.time_left > 0 && *d.time_left < door::kRemoteMinutes) {
    FUZZ_CHECK(minutes == *d.time_left);
  }
  for (const std::string* field : {&d.baud, &d.bbs_id, &d.real_name, &d.caller_name}) {
    FUZZ_CHECK(field->find('\n') == std::string::npos);
  }
  if (!d.real_name.empty()) FUZZ_CHECK(!d.caller_name.empty());
  if (door::LooksLikeDoor32(text)) FUZZ_CHECK(d.comm_type.has_value());
  // A note is for the sysop's log: one printable line each.
  for (const std::string& note : d.notes) {
    for (char c : note) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
  }

  for (const std::string& l : lines) {
    if (std::optional<long long> n = door::ParseWholeNumber(l)) {
      FUZZ_CHECK(door::ParseWholeNumber(std::to_string(*n)) == n);
    }
  }
  return 0;
}
