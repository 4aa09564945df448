// The settings file reader (see settings.h).
#include "machine/settings.h"

#include <string_view>

#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/record_file.h"

namespace machine {
namespace {

std::string TrimBlanks(std::string_view text) {
  return std::string(Trim(text, " \t\r"));
}

}  // namespace

std::optional<std::string> ReadSetting(const std::string& dir, const std::string& key) {
  std::vector<std::string> values = ReadSettings(dir, key);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> ReadSettings(const std::string& dir, const std::string& key) {
  std::optional<std::string> text = ReadWholeFile(dir + "/" + kSettingsFileName);
  if (!text) return {};
  std::vector<std::string> value;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = std::string_view(*text).substr(start, end - start);
    size_t equals = line.find('=');
    if (equals != std::string_view::npos && TrimBlanks(line.substr(0, equals)) == key)
      value.push_back(TrimBlanks(line.substr(equals + 1)));
    start = end + 1;
  }
  return value;
}

bool SettingIsOn(const std::string& dir, const std::string& key, bool fallback) {
  std::optional<std::string> value;
  try {
    value = ReadSetting(dir, key);
  } catch (const FileError&) {
    // Read before the door's error trap is up, where a throw is an abort:
    // the switch keeps its default, and the session's own reading of the
    // file reports it as the error it is.
    return fallback;
  }
  if (!value) return fallback;
  std::string v = UpperCase(*value);
  return v == "1" || v == "Y" || v == "YES" || v == "ON" || v == "TRUE";
}

}  // namespace machine
