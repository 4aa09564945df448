// The 88-byte player record and the roster read from the player file.
#include "players/player_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

#include "player_bytes.h"

namespace {

using namespace player_test;

// Every field a distinct value at its offset.
std::string FullRecord() {
  std::string b(88, '\0');
  Text(b, at::Name, 20, "ALICE");
  Le16(b, at::MazeInPlay, 3);
  Le16(b, at::CurrentRoom, 429);
  Le16(b, at::Facing, 4);
  for (int i = 0; i < 6; ++i) Le16(b, at::Strength + 2 * i, 10 + i);
  Le16(b, at::HitPoints, -2);
  Le16(b, at::Level, 7);
  Le32Float(b, at::Gold, 999999);
  Le32Float(b, at::Points, 123456.5f);
  Le32Float(b, at::Moves, 80);
  Le32Float(b, at::Kills, 2);
  Le32Float(b, at::LastMessageRead, 41);
  Text(b, at::WeaponName, 6, "Sword");
  Text(b, at::ArmourName, 6, "Plate");
  Le16(b, at::HealthRate, 1);
  Text(b, at::LastPlayDate, 10, "12-31-1999");
  Le16(b, at::PlaysToday, 3);
  return b;
}

TEST(PlayerRecord, DecodesEveryFieldAtItsOffsetAndEncodesBackTheSameBytes) {
  std::string bytes = FullRecord();
  players::PlayerRecord p = players::DecodePlayer(bytes);
  EXPECT_EQ(p.PlayerName, "ALICE" + std::string(15, ' '));
  EXPECT_EQ(p.MazeInPlay, 3);
  EXPECT_EQ(p.CurrentRoom, 429);
  EXPECT_EQ(p.Facing, 4);
  EXPECT_EQ(p.Strength, 10);
  EXPECT_EQ(p.Attribute2, 11);
  EXPECT_EQ(p.Attribute3, 12);
  EXPECT_EQ(p.Attribute4, 13);
  EXPECT_EQ(p.Attribute5, 14);
  EXPECT_EQ(p.Attribute6, 15);
  EXPECT_EQ(p.HitPoints, -2);
  EXPECT_EQ(p.Level, 7);
  EXPECT_EQ(p.Gold, 999999);
  EXPECT_EQ(p.Points, 123456.5f);
  EXPECT_EQ(p.Moves, 80);
  EXPECT_EQ(p.Kills, 2);
  EXPECT_EQ(p.LastMessageRead, 41);
  EXPECT_EQ(p.WeaponName, "Sword ");
  EXPECT_EQ(p.ArmourName, "Plate ");
  EXPECT_EQ(p.HealthRate, 1);
  EXPECT_EQ(p.LastPlayDate, "12-31-1999");
  EXPECT_EQ(p.PlaysToday, 3);
  EXPECT_EQ(players::EncodePlayer(p), bytes);
}

TEST(PlayerRecord, EncodeCutsAndPadsTextAndClampsIntegers) {
  players::PlayerRecord p;
  p.PlayerName = "A NAME OF TWENTY-FIVE CHS";
  p.WeaponName = "Axe";
  p.Strength = 70000;
  std::string b = players::EncodePlayer(p);
  ASSERT_EQ(b.size(), 88u);
  EXPECT_EQ(b.substr(at::Name, 20), "A NAME OF TWENTY-FIV");
  EXPECT_EQ(b.substr(at::WeaponName, 6), "Axe   ");
  EXPECT_EQ(b.substr(at::LastPlayDate, 10), std::string(10, ' '));
  EXPECT_EQ(ReadLe16(b, at::Strength), 32767) << "clamped, not wrapped";
}

TEST(PlayerRecord, ImpossibleValuesBecomeSoundOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    size_t offset;
    bool single;
    float stored;
    float read;
  } cases[] = {
      {at::CurrentRoom, false, 430, 0}, {at::CurrentRoom, false, -1, 0},
      {at::CurrentRoom, false, 0, 0},   {at::Facing, false, 5, 0},
      {at::Facing, false, -3, 0},       {at::MazeInPlay, false, -2, 0},
      {at::Gold, true, nan, 0},         {at::Gold, true, -5, 0},
      {at::Gold, true, inf, 0},         {at::Points, true, nan, 0},
  };
  for (const Case& c : cases) {
    std::string b = FullRecord();
    if (c.single) {
      Le32Float(b, c.offset, c.stored);
    } else {
      Le16(b, c.offset, static_cast<int>(c.stored));
    }
    players::PlayerRecord p = players::DecodePlayer(b);
    float got = c.offset == at::CurrentRoom  ? p.CurrentRoom
                : c.offset == at::Facing     ? p.Facing
                : c.offset == at::MazeInPlay ? p.MazeInPlay
                : c.offset == at::Gold       ? p.Gold
                                             : p.Points;
    EXPECT_EQ(got, c.read) << "offset " << c.offset << " stored " << c.stored;
  }
}

// What the game can never have written makes a record damaged; what play
// can reach (a negative level or hit points, a worn-down strength, a new
// record's blank equipment and date) does not.
TEST(PlayerRecord, SoundnessFollowsTheLayout) {
  struct Case {
    const char* what;
    void (*damage)(std::string&);
    bool sound;
  } cases[] = {
      {"as stored", [](std::string&) {}, true},
      {"level -5, hit points -40, strength 0",
       [](std::string& b) {
         Le16(b, at::Level, -5);
         Le16(b, at::HitPoints, -40);
         Le16(b, at::Strength, 0);
       },
       true},
      {"a new record: no equipment, date or health yet",
       [](std::string& b) {
         Text(b, at::WeaponName, 12, "");
         Le16(b, at::HealthRate, 0);
       },
       true},
      {"zeroed", [](std::string& b) { b.assign(88, '\0'); }, false},
      {"blank name", [](std::string& b) { Text(b, at::Name, 20, ""); }, false},
      {"escape in the name", [](std::string& b) { b[3] = '\x1b'; }, false},
      {"NUL in the date", [](std::string& b) { b[at::LastPlayDate + 4] = '\0'; }, false},
      {"date not MM-DD-YYYY", [](std::string& b) { Text(b, at::LastPlayDate, 10, "31/12/1999"); },
       false},
      {"unknown weapon", [](std::string& b) { Text(b, at::WeaponName, 6, "Laser"); }, false},
      {"unknown armour", [](std::string& b) { Text(b, at::ArmourName, 6, "Mithrl"); }, false},
      {"room 430", [](std::string& b) { Le16(b, at::CurrentRoom, 430); }, false},
      {"facing 5", [](std::string& b) { Le16(b, at::Facing, 5); }, false},
      {"maze -1", [](std::string& b) { Le16(b, at::MazeInPlay, -1); }, false},
      {"health rate 21", [](std::string& b) { Le16(b, at::HealthRate, 21); }, false},
      {"plays -1", [](std::string& b) { Le16(b, at::PlaysToday, -1); }, false},
      {"gold NaN",
       [](std::string& b) { Le32Float(b, at::Gold, std::numeric_limits<float>::quiet_NaN()); },
       false},
      {"points -1", [](std::string& b) { Le32Float(b, at::Points, -1); }, false},
      {"moves infinite",
       [](std::string& b) { Le32Float(b, at::Moves, std::numeric_limits<float>::infinity()); },
       false},
  };
  for (const Case& c : cases) {
    std::string b = FullRecord();
    c.damage(b);
    EXPECT_EQ(players::SoundPlayerRecord(b), c.sound) << c.what;
  }
}

class Roster : public PlayerDir {};

// Damaged records keep their numbers but no name that a lookup or a list
// could find; a damaged tail is not held at all, and the report names what
// was left out.
TEST_F(Roster, DamagedRecordsAreLeftOutAndCounted) {
  std::string zeroed(88, '\0'), garbage(88, '\xff');
  Put("VORREL.USR", Record("ANN") + zeroed + garbage + Record("BOB") + zeroed +
                        std::string(10 * 88, '\x07') + "cut");
  players::FileDamage damage;
  auto roster = players::LoadPlayerList(dir.string(), &damage);
  ASSERT_EQ(roster.size(), 4u);
  EXPECT_TRUE(roster[1].Damaged && roster[2].Damaged);
  EXPECT_TRUE(roster[1].Name.empty());
  EXPECT_EQ(players::FindPlayer(roster, "BOB"), 4);
  EXPECT_EQ(players::FindPlayer(roster, ""), 0);
  EXPECT_EQ(damage.Describe(),
            "VORREL.USR: 2 damaged records at 88, 176 left out; the last 971 bytes hold no "
            "record and were left out");

  Put("VORREL.USR", Record("ANN") + Record("BOB"));
  players::LoadPlayerList(dir.string(), &damage);
  EXPECT_EQ(damage.Describe(), "");
}

TEST(FileDamage, NamesTheFirstFiveOffsets) {
  players::FileDamage d;
  d.file = "VORREL.USR";
  for (int i = 1; i <= 7; ++i) d.Add(i * 88);
  EXPECT_EQ(d.Describe(), "VORREL.USR: 7 damaged records at 88, 176, 264, 352, 440, ... left out");
}

TEST_F(Roster, ReadsWholeRecordsAndFindsTheLastMatchingName) {
  std::string b1 = Record("JOE"), b2 = Record("ANN"), b3 = Record("JOE");
  Le16(b2, at::CurrentRoom, 41);
  Le16(b2, at::MazeInPlay, 2);
  Le32Float(b2, at::Points, 77);
  Put("VORREL.USR", b1 + b2 + b3 + Record("PARTIAL").substr(0, 40));

  auto roster = players::LoadPlayerList(dir.string());
  ASSERT_EQ(roster.size(), 3u) << "a trailing partial record is no player";
  EXPECT_EQ(roster[1].Name, "ANN" + std::string(17, ' '));
  EXPECT_EQ(roster[1].CurrentRoom, 41);
  EXPECT_EQ(roster[1].MazeInPlay, 2);
  EXPECT_EQ(roster[1].Points, 77);

  EXPECT_EQ(players::FindPlayer(roster, "joe"), 3) << "upper-cased; the last match wins";
  EXPECT_EQ(players::FindPlayer(roster, "Ann  "), 2);
  EXPECT_EQ(players::FindPlayer(roster, "JOEY"), 0);
  EXPECT_EQ(players::FindPlayer({}, "JOE"), 0);
}

TEST_F(Roster, ALongNameIsFoundByItsFirstTwentyCharacters) {
  Put("VORREL.USR", Record("BARTHOLOMEW ZACHARIA"));
  auto roster = players::LoadPlayerList(dir.string());
  EXPECT_EQ(players::FindPlayer(roster, "Bartholomew Zacharias Smith"), 1);
  EXPECT_EQ(players::FindPlayer(roster, "BARTHOLOMEW ZACHARI"), 0);
}

TEST_F(Roster, AMissingFileIsCreatedEmpty) {
  EXPECT_TRUE(players::LoadPlayerList(dir.string()).empty());
  EXPECT_TRUE(std::filesystem::exists(Path("VORREL.USR")));
}

// The room view asks at every turn whether the roster must be read again.
// Soon after a change the file's times say too little: a record rewritten
// in place within the file system's time granularity leaves size and times
// as they were, so the file is read again until its last change lies far
// enough back.
TEST_F(Roster, IsReadAgainUntilTheLastChangeHasSettled) {
  Put("VORREL.USR", Record("JOE") + Record("ANN"));
  std::vector<players::RosterEntry> roster;
  std::optional<players::PlayerFileStamp> stamp;
  ASSERT_TRUE(players::RefreshPlayerList(dir.string(), roster, stamp));
  ASSERT_TRUE(stamp);
  EXPECT_FALSE(stamp->Settled) << "the file was written just now";

  std::string moved = Record("ANN");
  Le16(moved, at::CurrentRoom, 7);
  players::OpenPlayerFile(dir.string()).Write(2, moved);
  EXPECT_TRUE(players::RefreshPlayerList(dir.string(), roster, stamp));
  ASSERT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster[1].CurrentRoom, 7) << "a same-size rewrite within the same moment";
}

// Once the last change has settled, the roster is read again exactly when
// the file has changed. The changes come a little later than the stamp, so
// that the file system's clock has moved on.
TEST_F(Roster, IsReadAgainOnlyWhenASettledFileHasChanged) {
  const std::string file = Path("VORREL.USR");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool read;
  } cases[] = {
      {"nothing changed", [] {}, false},
      {"a record appended", [&] { players::OpenPlayerFile(dir.string()).Write(3, Record("NEW")); },
       true},
      {"a record rewritten in place, its modification time put back",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         players::OpenPlayerFile(dir.string()).Write(1, Record("JOE"));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
      {"the file replaced through a rename",
       [&] {
         Put("VORREL.NEW", Record("JOE") + Record("ANN"));
         ASSERT_EQ(std::rename(Path("VORREL.NEW").c_str(), file.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    Put("VORREL.USR", Record("JOE") + Record("ANN"));
    std::vector<players::RosterEntry> roster;
    std::optional<players::PlayerFileStamp> stamp;
    ASSERT_TRUE(players::RefreshPlayerList(dir.string(), roster, stamp));
    stamp->Settled = true;  // as if the file had been written long ago
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.change();
    roster.clear();
    EXPECT_EQ(players::RefreshPlayerList(dir.string(), roster, stamp), c.read) << c.what;
    EXPECT_EQ(roster.empty(), !c.read) << c.what;
  }
}

}  // namespace
