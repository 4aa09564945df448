// The system's own settings file, "vorrel.cfg" in the data directory: lines
// of KEY=VALUE, blanks around both trimmed, the last line for a key winning.
// Lines without "=" and unknown keys are ignored, so a sysop's notes and a
// newer version's settings do no harm.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace machine {

inline constexpr const char kSettingsFileName[] = "vorrel.cfg";

// The value of KEY in DIR's settings file, or nothing when the file or the
// key is absent. KEY is matched exactly (settings are written in upper case).
std::optional<std::string> ReadSetting(const std::string& dir, const std::string& key);
// Every value of KEY in the file's order, for the keys that may repeat.
std::vector<std::string> ReadSettings(const std::string& dir, const std::string& key);

// Whether KEY is set to a true value ("1", "Y", "YES", "ON", "TRUE", any
// case); FALLBACK when the key is absent.
bool SettingIsOn(const std::string& dir, const std::string& key, bool fallback);

}  // namespace machine
