// A caller pressing random keys, session after session and under four names, for 10,000 keys in
// the shipped sample mazes with real dice: no crash, no leak (under
// AddressSanitizer), no trapped error, and the data files parse after every
// session. Each session is a day after the last, so the daily limit never
// stops the soak.
//
// VORREL_SOAK_TURNS sets the number of keys; VORREL_SOAK_SUMMARY=1 prints a
// figure line (bench/soak.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/e2e/data_check.h"
#include "tests/game/whole_session.h"

namespace {

// Keys by how often a caller presses them: moves and turns most, then every
// other command, the answers of the dialogues, and now and then any byte.
std::string RandomKeys(std::mt19937& rng, int count) {
  static const std::string kCommon = "88888444666222\r\r  ";
  static const std::string kCommands = "9U3D7G0R5FHBMCPLXQ1Yyn";
  std::string keys;
  for (int i = 0; i < count; ++i) {
    int pick = static_cast<int>(rng() % 100);
    if (pick < 70) {
      keys += kCommon[rng() % kCommon.size()];
    } else if (pick < 95) {
      keys += kCommands[rng() % kCommands.size()];
    } else {
      keys += static_cast<char>(rng() % 256);
    }
  }
  return keys;
}

TEST(Soak, TenThousandRandomKeysLeaveSaneFiles) {
  int turns = 10000;
  if (const char* t = std::getenv("VORREL_SOAK_TURNS")) turns = std::atoi(t);
  whole_session::DataDir dir;
  const std::filesystem::path data = std::filesystem::path(VORREL_SOURCE_DIR) / "data";
  for (const char* f : {"MAZES.DAT", "1.MAZ", "2.MAZ", "3.MAZ"})
    std::filesystem::copy_file(data / f, std::filesystem::path(dir.Path()) / f,
                               std::filesystem::copy_options::overwrite_existing);

  std::mt19937 rng(1991);
  int pressed = 0, sessions = 0;
  while (pressed < turns) {
    machine::SystemRandom dice;
    dice.FixSeed(rng());
    static const char* const kNames[] = {"NEW CALLER", "SECOND CALLER", "THIRD ONE", "SYSOP"};
    dir.WriteDropFile(kNames[rng() % 4]);
    whole_session::Call call(dice);
    call.clock.Advance(86400.0 * sessions);
    const std::string keys = RandomKeys(rng, std::min(400, turns - pressed));
    EXPECT_EQ(call.Run(keys), 0);
    const int read = static_cast<int>(keys.size() - call.Unread());
    pressed += read > 0 ? read : 1;
    ++sessions;
    std::vector<std::string> problems = data_check::Problems(dir.Path());
    ASSERT_TRUE(problems.empty()) << "after session " << sessions << ":\n"
                                  << data_check::Joined(problems);
    ASSERT_FALSE(dir.Exists("VORREL.ERR"))
        << "session " << sessions << ": " << dir.Read("VORREL.ERR");
  }
  if (std::getenv("VORREL_SOAK_SUMMARY")) {
    std::printf("soak: turns %d, sessions %d, players %zu, messages %zu, result %s\n", pressed,
                sessions, dir.Read("VORREL.USR").size() / data_check::kPlayerLength,
                dir.Read("VORREL.MSG").size() / data_check::kMessageLength,
                ::testing::Test::HasFailure() ? "FAILED" : "sane files");
  }
}

}  // namespace
