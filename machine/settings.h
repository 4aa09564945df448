// The system's own settings file, "vorrel.cfg" in the data directory: lines
// of KEY=VALUE, blanks around both trimmed, the last line for a key winning
// (LEAGUE_LINK alone repeats: every line counts). Lines without "=" and
// unknown keys are ignored, so a sysop's notes and a newer version's
// settings do no harm. A value the table below does not accept for its key
// (a switch that is neither on nor off, a number out of its range) is
// named, with its line, in VORREL.ERR and the key keeps its default.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

inline constexpr const char kSettingsFileName[] = "vorrel.cfg";

enum class SettingType {
  kText,    // any text, as written
  kSwitch,  // on: 1, Y, YES, ON, TRUE; off: 0, N, NO, OFF, FALSE (any case)
  kNumber,  // a whole number in [lowest, highest]
  kLines,   // every line counts, in the file's order
};

struct SettingSpec {
  std::string_view key;
  SettingType type;
  std::string_view fallback;  // the default, as it would be written
  std::string_view text;      // what it is for
  int64_t lowest = 0;
  int64_t highest = 0;
};

namespace setting {
inline constexpr std::string_view kCoSysop = "COSYSOP";
inline constexpr std::string_view kConsole = "CONSOLE";
inline constexpr std::string_view kThin = "THIN";
inline constexpr std::string_view kBulletins = "BULLETINS";
inline constexpr std::string_view kBulletinBbsCfg = "BULLETIN_BBS_CFG";
inline constexpr std::string_view kLeague = "LEAGUE";
inline constexpr std::string_view kLeagueBbs = "LEAGUE_BBS";
inline constexpr std::string_view kLeagueBbsName = "LEAGUE_BBS_NAME";
inline constexpr std::string_view kLeagueMembers = "LEAGUE_MEMBERS";
inline constexpr std::string_view kLeagueLink = "LEAGUE_LINK";
inline constexpr std::string_view kLeagueExpireDays = "LEAGUE_EXPIRE_DAYS";
inline constexpr std::string_view kLeagueSecret = "LEAGUE_SECRET";
}  // namespace setting

inline constexpr SettingSpec kSettings[] = {
    {setting::kCoSysop, SettingType::kText, "",
     "a second player with the sysop's rights (VORREL_COSYSOP in the environment wins)"},
    {setting::kConsole, SettingType::kSwitch, "1",
     "the node's console socket, for --nodes and --attach"},
    {setting::kThin, SettingType::kSwitch, "0", "the thin line (--thin) for every colour caller"},
    {setting::kBulletins, SettingType::kText, "",
     "the folder the score bulletins are written into after every session and league import"},
    {setting::kBulletinBbsCfg, SettingType::kText, "DOOR.CFG",
     "the door configuration file whose line 1 names the BBS in the bulletins"},
    {setting::kLeague, SettingType::kText, "", "the league's name; no league without it"},
    {setting::kLeagueBbs, SettingType::kText, "", "this BBS's id in the league"},
    {setting::kLeagueBbsName, SettingType::kText, "",
     "the name the other BBSes show (LEAGUE_BBS when left out)"},
    {setting::kLeagueMembers, SettingType::kText, "",
     "the members file: id, key and name of each BBS"},
    {setting::kLeagueLink, SettingType::kLines, "", "NAME OUTBOX INBOX, one line for each link"},
    {setting::kLeagueExpireDays, SettingType::kNumber, "60",
     "the days after which a silent BBS leaves the table", 1, 3650},
    {setting::kLeagueSecret, SettingType::kText, "",
     "the shared secret of version 1 packets, never shown or logged"},
};

// One reading of a settings file.
class Settings {
 public:
  // Every setting at its default (no file).
  Settings() = default;
  static Settings Parse(std::string_view text);

  // Whether the file sets KEY with a value it accepts.
  bool Given(std::string_view key) const;
  // KEY's value, or its default.
  std::string Text(std::string_view key) const;
  bool On(std::string_view key) const;
  int64_t Number(std::string_view key) const;
  // Every line of a repeating KEY, in the file's order.
  std::vector<std::string> Lines(std::string_view key) const;

  // The lines with a value their key does not accept, each as said to the
  // sysop: "vorrel.cfg line 3: THIN=maybe ...; THIN=0 is used".
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
  std::vector<std::string> problems_;
};

// DIR's settings. The file is read once and kept; it is read again only
// when it has changed since (a sysop's edit counts from then on), and each
// reading logs its problems in DIR's VORREL.ERR once. Throws FileError when
// the file is there but cannot be read.
Settings SettingsOf(const std::string& dir);

// Whether the switch KEY is on in DIR's settings. Read before the door's
// error trap is up, where a throw is an abort: a file that cannot be read
// leaves the switch at its default, and the session's own reading of the
// file reports it as the error it is.
bool SettingOn(const std::string& dir, std::string_view key);

// VORREL_SEED from the environment: the number that fixes the dice (and
// the editor's password keys) for scripted runs; nothing when unset or not
// a number.
std::optional<uint64_t> FixedSeed();

}  // namespace machine
