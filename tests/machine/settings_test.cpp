// The settings file: its table of keys, a bad value's report, and one
// reading for every change of the file.
#include "machine/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "machine/error_log.h"
#include "machine/record_file.h"

namespace {

namespace key = machine::setting;

// The pattern is a local array, not a pointer to a literal, because mkdtemp writes the chosen name
// over the six X's in place. The returned string is a copy, so it outlives the array. The
// directory stays until the calling test removes it.
std::string TempDir() {
  char pattern[] = "/tmp/vorrel-settings-XXXXXX";
  return ::mkdtemp(pattern);
}

// The sample mixes the forms a line may take: blanks around the equals sign, a carriage return at
// the end, repeated keys. The lower-case thin=0 stands after THIN = yes, so if case were ignored
// the last line would win and the first check below would fail.
TEST(Settings, ValuesAreReadByTheirKeysType) {
  const machine::Settings s = machine::Settings::Parse(
      "# a sysop's note\n"
      "THIN = yes \r\n"
      "CONSOLE=off\n"
      "LEAGUE_EXPIRE_DAYS=7\n"
      "COSYSOP=FIRST\n"
      "COSYSOP=  SECOND  CALLER \n"
      "LEAGUE_LINK=a /o/a /i/a\n"
      "LEAGUE_LINK=b /o/b /i/b\n"
      "NEWER_SETTING=whatever\n"
      "thin=0\n"
      "LEAGUE_BBS_NAME=\n");
  EXPECT_TRUE(s.On(key::kThin));
  EXPECT_FALSE(s.On(key::kConsole));
  EXPECT_EQ(s.Number(key::kLeagueExpireDays), 7);
  EXPECT_EQ(s.Text(key::kCoSysop), "SECOND  CALLER") << "the last line wins";
  // For a repeated key, Lines keeps every value in file order, where Text gives just the last one.
  EXPECT_EQ(s.Lines(key::kLeagueLink), (std::vector<std::string>{"a /o/a /i/a", "b /o/b /i/b"}));
  EXPECT_TRUE(s.Given(key::kLeagueBbsName)) << "set, to nothing";
  EXPECT_EQ(s.Text(key::kLeagueBbsName), "");
  EXPECT_TRUE(s.Problems().empty()) << "unknown keys and lower-case ones are ignored";

  // Nothing has been parsed into this object, so its answers are the defaults. THIN is off and
  // CONSOLE on by default, which covers both kinds of switch.
  const machine::Settings none;
  EXPECT_FALSE(none.On(key::kThin));
  EXPECT_TRUE(none.On(key::kConsole));
  EXPECT_EQ(none.Number(key::kLeagueExpireDays), 60);
  EXPECT_EQ(none.Text(key::kBulletinBbsCfg), "DOOR.CFG");
  EXPECT_FALSE(none.Given(key::kLeague));
  EXPECT_TRUE(none.Lines(key::kLeagueLink).empty());
  // Asking for a key by the wrong type is a mistake in the calling code, not in the sysop's file,
  // so it throws instead of falling back to a default.
  EXPECT_THROW(none.On(key::kLeague), std::logic_error) << "LEAGUE is no switch";
}

TEST(Settings, ABadValueIsNamedWithItsLineAndTheDefaultIsUsed) {
  struct Case {
    const char* file;
    const char* problem;
  };
  const Case cases[] = {
      {"CONSOLE=maybe\n",
       "vorrel.cfg line 1: CONSOLE=maybe is neither on (1) nor off (0); "
       "CONSOLE=1 is used"},
      {"THIN=1\n\nTHIN=\n",
       "vorrel.cfg line 3: THIN= is neither on (1) nor off (0); THIN=0 is used"},
      {"LEAGUE_EXPIRE_DAYS=soon\n",
       "vorrel.cfg line 1: LEAGUE_EXPIRE_DAYS=soon is not a number from 1 to 3650; "
       "LEAGUE_EXPIRE_DAYS=60 is used"},
      {"x\nLEAGUE_EXPIRE_DAYS=0\n", "vorrel.cfg line 2: LEAGUE_EXPIRE_DAYS=0 is not a number"},
      {"LEAGUE_EXPIRE_DAYS=3651\n", "vorrel.cfg line 1: LEAGUE_EXPIRE_DAYS=3651 is not"},
      {"LEAGUE_EXPIRE_DAYS=-5\n", "vorrel.cfg line 1: LEAGUE_EXPIRE_DAYS=-5 is not"},
      {"THIN=\x1b[2J\n", "vorrel.cfg line 1: THIN=?[2J is neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const machine::Settings s = machine::Settings::Parse(c.file);
    ASSERT_EQ(s.Problems().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and a case may give just the beginning of its message.
    EXPECT_EQ(s.Problems()[0].rfind(c.problem, 0), 0u) << s.Problems()[0];
    EXPECT_FALSE(s.On(key::kThin));
    EXPECT_TRUE(s.On(key::kConsole));
    EXPECT_EQ(s.Number(key::kLeagueExpireDays), 60);
  }
  // A good line after a bad one counts; a bad one after a good one leaves
  // the default, not the line before.
  EXPECT_EQ(machine::Settings::Parse("LEAGUE_EXPIRE_DAYS=x\nLEAGUE_EXPIRE_DAYS=9\n")
                .Number(key::kLeagueExpireDays),
            9);
  EXPECT_EQ(machine::Settings::Parse("LEAGUE_EXPIRE_DAYS=9\nLEAGUE_EXPIRE_DAYS=x\n")
                .Number(key::kLeagueExpireDays),
            60);
}

// The file is read once for every version of it: however often its values
// are asked for, a bad line is logged once, and an edit is seen.
TEST(Settings, TheFileIsReadOnceForEachVersionOfIt) {
  const std::string dir = TempDir();
  const std::string log = dir + "/" + machine::kErrorLogName;
  // This lookup comes before the file exists, so the loop below also proves that its absence is
  // not remembered once a file appears.
  EXPECT_FALSE(machine::SettingsOf(dir).On(key::kThin)) << "no file: the defaults";
  machine::ReplaceFile(dir + "/" + machine::kSettingsFileName, "THIN=1\nCONSOLE=perhaps\n");
  // Each returned object carries the problem, yet the log gets one line for all three lookups.
  for (int i = 0; i < 3; ++i) {
    const machine::Settings s = machine::SettingsOf(dir);
    EXPECT_TRUE(s.On(key::kThin));
    EXPECT_EQ(s.Problems().size(), 1u);
  }
  // A missing log becomes an empty string, so the checks below fail with a message rather than on
  // an empty optional.
  std::string text = machine::ReadWholeFile(log).value_or("");
  EXPECT_EQ(text.rfind("Vorrel! settings: vorrel.cfg line 2: CONSOLE=perhaps is neither on (1) "
                       "nor off (0); CONSOLE=1 is used on ",
                       0),
            0u)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

  machine::ReplaceFile(dir + "/" + machine::kSettingsFileName, "THIN=0\n");
  EXPECT_FALSE(machine::SettingsOf(dir).On(key::kThin));
  std::filesystem::remove(dir + "/" + machine::kSettingsFileName);
  EXPECT_TRUE(machine::SettingsOf(dir).On(key::kConsole)) << "a removed file: the defaults";
  // Neither the corrected file nor its removal may add to the log, so the count stays at one.
  text = machine::ReadWholeFile(log).value_or("");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  std::filesystem::remove_all(dir);
}

// Both values in the file are the opposite of their defaults, so a successful read would show in
// either switch.
TEST(Settings, ASwitchInAFileThatCannotBeReadKeepsItsDefault) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  const std::string dir = TempDir();
  const std::string file = dir + "/" + machine::kSettingsFileName;
  machine::ReplaceFile(file, "THIN=1\nCONSOLE=0\n");
  ::chmod(file.c_str(), 0);
  // Root can read a file whatever its mode, so under root the check has to run as another user.
  // That user is given the file, and the directory is opened to 0755 because mkdtemp makes it
  // private to its creator.
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(dir.c_str(), 0755);
  // Giving up root cannot be undone, so it happens in a child, and the parent keeps the rights it
  // needs to clean up. The child leaves by _exit so that it does not run the test program's exit
  // handlers or flush its copied buffers.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group must change first: after setuid the process may no longer change it. Status 90
    // tells a failed change of user from a wrong value (1) and an exception (2).
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    try {
      const bool thin = machine::SettingOn(dir, key::kThin);
      const bool console = machine::SettingOn(dir, key::kConsole);
      ::_exit(!thin && console ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  std::filesystem::remove_all(dir);
}

// The whole value must be digits: 12abc does not count as 12, and neither a sign nor a leading
// blank is accepted. Zero is a real seed, so the absence of one needs an empty optional.
TEST(Settings, TheSeedIsAWholeNumberOrNothing) {
  struct Case {
    const char* value;
    std::optional<uint64_t> seed;
  };
  for (const Case& c :
       {Case{"42", 42}, Case{"0", 0}, Case{"", std::nullopt}, Case{"12abc", std::nullopt},
        Case{"-1", std::nullopt}, Case{" 7", std::nullopt}}) {
    SCOPED_TRACE(c.value);
    ::setenv("VORREL_SEED", c.value, 1);
    // The variable has to be read on each call; a result kept from the first case would give 42
    // for the rest.
    EXPECT_EQ(machine::FixedSeed(), c.seed);
  }
  ::unsetenv("VORREL_SEED");
  EXPECT_EQ(machine::FixedSeed(), std::nullopt);
}

}  // namespace
