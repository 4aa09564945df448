// The settings file reader (see settings.h).
#include "machine/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "machine/basic_text.h"
#include "machine/command_line.h"
#include "machine/error_log.h"
#include "machine/errors.h"
#include "machine/record_file.h"

namespace machine {
namespace {

// "\r" is among the blanks because Parse cuts lines only at "\n": a file with CRLF line ends would
// otherwise leave a "\r" on every value.
std::string TrimBlanks(std::string_view text) {
  return std::string(Trim(text, " \t\r"));
}

// The match is exact, case included, so "thin=1" finds no entry. The pointer goes into the
// constant table and stays good for the whole run.
const SettingSpec* SpecOf(std::string_view key) {
  for (const SettingSpec& spec : kSettings)
    if (spec.key == key) return &spec;
  return nullptr;
}

// The table's entry for a key the program asks for: a key missing from the
// table, or asked for as another type, is a fault of the program.
const SettingSpec& Spec(std::string_view key, SettingType type) {
  const SettingSpec* spec = SpecOf(key);
  if (!spec || spec->type != type)
    throw std::logic_error("no setting " + std::string(key) + " of that type");
  return *spec;
}

// An empty value is neither, so "THIN=" is refused like "THIN=maybe".
std::optional<bool> SwitchValue(std::string_view value) {
  const std::string v = UpperCase(std::string(value));
  if (v == "1" || v == "Y" || v == "YES" || v == "ON" || v == "TRUE") return true;
  if (v == "0" || v == "N" || v == "NO" || v == "OFF" || v == "FALSE") return false;
  return std::nullopt;
}

// Why VALUE is no value of SPEC's, or nothing when it is one.
std::optional<std::string> Refusal(const SettingSpec& spec, std::string_view value) {
  switch (spec.type) {
    case SettingType::kSwitch:
      if (!SwitchValue(value)) return "is neither on (1) nor off (0)";
      break;
    case SettingType::kNumber:
      if (!WholeNumber(value, spec.lowest, spec.highest))
        return "is not a number from " + std::to_string(spec.lowest) + " to " +
               std::to_string(spec.highest);
      break;
    // Any text passes, the empty one too: "BULLETIN_BBS_CFG=" counts as given and reads as "", not
    // as DOOR.CFG.
    case SettingType::kText:
    case SettingType::kLines:
      break;
  }
  return std::nullopt;
}

// A value as quoted back to the sysop: printable ASCII, and not all of a
// long one.
std::string Quoted(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 40)) out += c >= ' ' && c <= '~' ? c : '?';
  if (value.size() > 40) out += "...";
  return out;
}

// What identifies one version of the file: a replaced or edited file has
// another inode, size or change time.
struct FileStamp {
  // Two stamps of a missing file compare equal, so a missing file's defaults are kept like any
  // other reading until the file appears.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A missing file gets a stamp of its own; nullopt means the state is unknown, which SettingsOf
// neither matches nor stores.
std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileStamp{};
    return std::nullopt;  // the read says what is wrong
  }
  return FileStamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Reading {
  FileStamp stamp;
  Settings settings;
};

// Guards the map of Readings(), which has one entry per directory string as the caller wrote it.
std::mutex readings_mutex;
std::map<std::string, Reading>& Readings() {
  static std::map<std::string, Reading> readings;
  return readings;
}

}  // namespace

Settings Settings::Parse(std::string_view text) {
  Settings s;
  size_t start = 0;
  // Ignored lines count too, so the number in a problem is the one an editor shows. A last line
  // without "\n" ends at text.size(), and start then lies past the end and stops the loop.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const SettingSpec* spec = SpecOf(TrimBlanks(line.substr(0, equals)));
    if (!spec) continue;
    std::string value = TrimBlanks(line.substr(equals + 1));
    // This makes the entry even when the value is then refused, so a key in the map may have no
    // values; Given tests for both.
    std::vector<std::string>& values = s.values_[std::string(spec->key)];
    // "THIN=1" followed by "THIN=maybe" therefore reads as 0, the default, and not as the earlier
    // 1.
    if (std::optional<std::string> why = Refusal(*spec, value)) {
      s.problems_.push_back(std::string(kSettingsFileName) + " line " + std::to_string(number) +
                            ": " + std::string(spec->key) + "=" + Quoted(value) + " " + *why +
                            "; " + std::string(spec->key) + "=" + std::string(spec->fallback) +
                            " is used");
      values.clear();  // the last line counts, and it says nothing usable
      continue;
    }
    // Every type but kLines holds at most one value, the latest accepted.
    if (spec->type != SettingType::kLines) values.clear();
    values.push_back(std::move(value));
  }
  return s;
}

bool Settings::Given(std::string_view key) const {
  auto it = values_.find(key);
  return it != values_.end() && !it->second.empty();
}

std::string Settings::Text(std::string_view key) const {
  const SettingSpec& spec = Spec(key, SettingType::kText);
  return Given(key) ? values_.find(key)->second.back() : std::string(spec.fallback);
}

bool Settings::On(std::string_view key) const {
  const SettingSpec& spec = Spec(key, SettingType::kSwitch);
  // The dereference rests on Parse having stored only values SwitchValue accepts, and on each
  // switch's fallback in the table being one as well.
  return *SwitchValue(Given(key) ? values_.find(key)->second.back() : spec.fallback);
}

int64_t Settings::Number(std::string_view key) const {
  const SettingSpec& spec = Spec(key, SettingType::kNumber);
  // As in On: a number's fallback must lie within its own lowest and highest, since Refusal never
  // checks fallbacks.
  return *WholeNumber(Given(key) ? values_.find(key)->second.back() : spec.fallback, spec.lowest,
                      spec.highest);
}

std::vector<std::string> Settings::Lines(std::string_view key) const {
  // Called only for its check of the key and type.
  Spec(key, SettingType::kLines);
  auto it = values_.find(key);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

Settings SettingsOf(const std::string& dir) {
  const std::string path = dir + "/" + kSettingsFileName;
  // Held through the read and the logging, so two threads meeting the same change do not both log
  // its problems.
  std::lock_guard<std::mutex> hold(readings_mutex);
  // Stamped before the read: should the file change in between, the newer text is kept under the
  // older stamp and the next call reads again. The other order could keep old text under a new
  // stamp.
  std::optional<FileStamp> stamp = StampOf(path);
  auto it = Readings().find(dir);
  if (stamp && it != Readings().end() && it->second.stamp == *stamp) return it->second.settings;
  std::optional<std::string> text = ReadWholeFile(path);
  Settings settings = Settings::Parse(text.value_or(""));
  SystemClock clock;
  for (const std::string& problem : settings.Problems())
    AppendErrorLog(dir, "settings: " + problem, clock);
  // Reached only when the read did not throw; after a failure the earlier entry stays, but serves
  // only if its stamp matches again.
  if (stamp) Readings()[dir] = {*stamp, settings};
  return settings;
}

bool SettingOn(const std::string& dir, std::string_view key) {
  try {
    // A key that is no switch still throws std::logic_error, which the catch below lets through.
    return SettingsOf(dir).On(key);
  } catch (const FileError&) {
    return Settings().On(key);
  }
}

std::optional<uint64_t> FixedSeed() {
  const char* seed = std::getenv("VORREL_SEED");
  if (!seed) return std::nullopt;
  // The lower bound of 0 keeps the cast below from turning a negative number into a huge seed.
  std::optional<int64_t> n = WholeNumber(seed, 0, INT64_MAX);
  if (!n) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

}  // namespace machine
