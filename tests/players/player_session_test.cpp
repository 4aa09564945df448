// The player checks of a session start: the roster load, a new caller's
// record, the daily limit, and reading and writing records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "door/session.h"
#include "door/session_end.h"
#include "door/start_up.h"
#include "machine/caller_line.h"
#include "machine/errors.h"
#include "player_bytes.h"
#include "players/messages.h"
#include "players/players.h"
#include "tests/support/fake_caller.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

namespace {

using namespace player_test;

// One door session of a remote caller on the shared clock and data directory.
struct Call : test_support::FakeMachine<test_support::FakeConsole, test_support::FakeRandom,
                                        test_support::FakeClock&> {
  Call(test_support::FakeClock& clock, const std::string& dir, const std::string& name)
      : FakeMachine(clock) {
    door::SetPlainMode(s);
    s.PlayerName = name;
    door::WriteStartUp(s).BbsName = "TEST BBS";
    line = test_support::AttachFakeCaller(s);
    p.Directory = dir;
  }

  // Start-up's roster load and the player checks; false when the daily
  // limit ended the session.
  bool Start() {
    // The roster must be loaded before the checks, which look the caller up in it. A refusal
    // arrives as a SessionOver exception and is turned into false here; other exceptions pass
    // through and fail the test.
    players::LoadRoster(s, p);
    try {
      players::SessionStartChecks(s, p);
    } catch (const door::SessionOver&) {
      return false;
    }
    return true;
  }
  // The orderly end's first step.
  void End() { s.StorePlayer(); }

  test_support::FakeLine* line = nullptr;
  players::PlayerContext p;
};

class PlayerSession : public PlayerDir {
 protected:
  PlayerSession() { unsetenv("VORREL_COSYSOP"); }
  // A Call is held by pointer because its session refers to its sibling members, so the object
  // must stay at one address.
  std::unique_ptr<Call> NewCall(const std::string& name) {
    return std::make_unique<Call>(clock, dir.string(), name);
  }
  // Record numbers count from 1, so record 2 starts at byte 88. This reads the file itself and not
  // the session's copy, which is how the tests tell what was stored from what is only in memory.
  std::string Stored(int n) {
    return Get("VORREL.USR").substr(static_cast<size_t>(n - 1) * 88, 88);
  }

  test_support::FakeClock clock{1991, 6, 14, 20, 0, 0};
};

// A new caller's record is written during the start checks, which claims the record number before
// the session goes on. The count of plays is already 1 in memory but still 0 on disk until the
// store at the end.
TEST_F(PlayerSession, TheFirstCallerIsRecordOneWrittenAtOnce) {
  auto call = NewCall("New Comer");
  ASSERT_TRUE(call->Start());
  EXPECT_EQ(call->p.RecordNumber, 1);
  ASSERT_EQ(Get("VORREL.USR").size(), 88u);
  std::string b = Stored(1);
  EXPECT_EQ(b.substr(at::Name, 20), "NEW COMER" + std::string(11, ' '));
  EXPECT_EQ(b.substr(at::LastPlayDate, 10), "06-14-1991");
  EXPECT_EQ(ReadLe16(b, at::PlaysToday), 0) << "the count is stored at the session's end";
  // Twelve characters from the weapon's offset cover the weapon and the armour, which lie side by
  // side. Both are blank and the health rate is 0 because no character has been rolled yet.
  EXPECT_EQ(b.substr(at::WeaponName, 12), std::string(12, ' '));
  EXPECT_EQ(ReadLe16(b, at::HealthRate), 0);
  EXPECT_EQ(call->p.Me.PlaysToday, 1);
  EXPECT_TRUE(call->p.Loaded);
  EXPECT_EQ(call->s.PlayerName, "NEW COMER" + std::string(11, ' '));

  // The store at the end goes back to record 1, so the file keeps its 88 bytes.
  call->End();
  EXPECT_EQ(ReadLe16(Stored(1), at::PlaysToday), 1);
  EXPECT_EQ(Get("VORREL.USR").size(), 88u);
}

// The count is raised before it is compared with the limit: a fourth session turns the stored 3
// into 4 and is refused. On a new date counting starts again at 1, although 4 was stored the day
// before. The hourly steps from nine o'clock stay within one day.
TEST_F(PlayerSession, ThreeSessionsADayTheFourthRefusedTheNextDayAgain) {
  for (int day = 14; day <= 16; ++day) {
    clock.Set(1991, 6, day, 9, 0, 0);
    for (int session = 1; session <= 3; ++session) {
      auto call = NewCall("bob");
      ASSERT_TRUE(call->Start()) << "day " << day << " session " << session;
      EXPECT_EQ(call->p.Me.PlaysToday, session);
      call->End();
      clock.Advance(3600);
    }
    auto refused = NewCall("bob");
    EXPECT_FALSE(refused->Start()) << "day " << day;
    EXPECT_NE(refused->line->sent.find("You cannot play anymore today... try again tomorrow!"),
              std::string::npos);
    EXPECT_EQ(ReadLe16(Stored(1), at::PlaysToday), 4) << "the refusal stores the raised count";
  }
  EXPECT_EQ(Stored(1).substr(at::LastPlayDate, 10), "06-16-1991");
  // The seven or more later calls as bob find the record stored as BOB, so no second record is
  // added.
  EXPECT_EQ(Get("VORREL.USR").size(), 88u);
}

// The count starts again only on a day later than the record's: a record
// dated after today was played before the clock was turned back.
TEST_F(PlayerSession, TheDailyCountStartsAgainOnlyOnALaterDay) {
  struct Case {
    const char* stored_date;
    int today_year, today_month, today_day;
    int plays;  // this session's count
  };
  const Case cases[] = {
      {"06-14-1991", 1991, 6, 14, 3},  // the same day
      {"06-13-1991", 1991, 6, 14, 1},  // a day later
      {"12-31-1990", 1991, 6, 14, 1},  // a later year, an earlier month
      {"06-15-1991", 1991, 6, 14, 3},  // the clock went back a day
      {"01-02-1992", 1991, 6, 14, 3},  // ... into the year before
      {"          ", 1991, 6, 14, 1},  // never played
      {"99-99-9999", 1991, 6, 14, 1},  // no date at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_date);
    players::PlayerRecord bob;
    bob.PlayerName = "BOB" + std::string(17, ' ');
    bob.LastPlayDate = c.stored_date;
    bob.PlaysToday = 2;
    Put("VORREL.USR", players::EncodePlayer(bob));
    clock.Set(c.today_year, c.today_month, c.today_day, 9, 0, 0);
    auto call = NewCall("bob");
    ASSERT_TRUE(call->Start());
    EXPECT_EQ(call->p.Me.PlaysToday, c.plays);
  }
}

// What the README tells a sysop trying the door: how many plays a player
// has a day, and that SYSOP and the co-sysop named in VORREL_COSYSOP play
// on past them.
TEST_F(PlayerSession, TheReadmesDailyLimitAndItsWayRoundAreTheDoors) {
  std::ifstream in(std::string(VORREL_SOURCE_DIR) + "/README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  std::smatch said;
  const std::string text = readme.str();
  ASSERT_TRUE(std::regex_search(text, said, std::regex(R"(Each player has (\d+) plays a day)")));
  const int plays = std::stoi(said[1]);
  ASSERT_NE(text.find("VORREL_COSYSOP='TRIAL CALLER' /usr/games/vorrel"), std::string::npos);

  clock.Set(1991, 6, 14, 9, 0, 0);
  for (const char* name : {"TRIAL CALLER", "SYSOP"}) {
    for (int session = 1; session <= plays; ++session) {
      auto call = NewCall(name);
      ASSERT_TRUE(call->Start()) << name << " play " << session;
      call->End();
    }
  }
  EXPECT_FALSE(NewCall("TRIAL CALLER")->Start()) << "play " << plays + 1;
  EXPECT_TRUE(NewCall("SYSOP")->Start()) << "SYSOP has no limit";
  setenv("VORREL_COSYSOP", "TRIAL CALLER", 1);
  EXPECT_TRUE(NewCall("TRIAL CALLER")->Start()) << "nor has the co-sysop";
  unsetenv("VORREL_COSYSOP");
}

// One player on two nodes at once: the second session is sent back before
// it plays, and stores nothing; once the first is over, the player may call
// again.
TEST_F(PlayerSession, ASecondSessionOfOnePlayerAtOnceIsRefused) {
  clock.Set(1991, 6, 14, 9, 0, 0);
  auto first = NewCall("bob");
  ASSERT_TRUE(first->Start());
  first->End();
  const std::string stored = Stored(1);

  auto second = NewCall("Bob");
  EXPECT_FALSE(second->Start());
  EXPECT_NE(second->line->sent.find("You are already playing on another node"), std::string::npos);
  EXPECT_EQ(Stored(1), stored);
  // Nor does an end the error trap takes it to later.
  door::RunSession(second->s, [] { throw machine::FileError(61, "disk full"); });
  EXPECT_EQ(Stored(1), stored) << "nothing to store";

  first.reset();
  auto third = NewCall("bob");
  ASSERT_TRUE(third->Start());
  EXPECT_EQ(third->p.Me.PlaysToday, 2);
}

TEST_F(PlayerSession, TheSysopsHaveNoDailyLimit) {
  Put("VORREL.USR", Record("SYSOP", "06-14-1991", 9) + Record("JIM", "06-14-1991", 9));
  auto sysop = NewCall("Sysop");
  EXPECT_TRUE(sysop->Start());
  EXPECT_EQ(sysop->p.Me.PlaysToday, 10);

  Put("vorrel.cfg", "# settings\r\nCOSYSOP=JIM\r\n");
  auto jim = NewCall("JIM");
  EXPECT_TRUE(jim->Start());
  EXPECT_EQ(jim->p.RecordNumber, 2);
  EXPECT_EQ(jim->p.CoSysopName, "JIM");
  jim.reset();

  Put("vorrel.cfg", "COSYSOP=ANN\n");
  EXPECT_FALSE(NewCall("JIM")->Start());
  setenv("VORREL_COSYSOP", "JIM", 1);
  EXPECT_TRUE(NewCall("JIM")->Start()) << "the environment comes before the file";
  unsetenv("VORREL_COSYSOP");
}

// The file is 118 bytes long, one record and 30 stray bytes. The new record goes to offset 88, the
// next whole slot, and gives 176 bytes. Appending at the end instead would misalign this record
// and those after it.
TEST_F(PlayerSession, ANewCallerOverwritesATrailingPartialRecord) {
  Put("VORREL.USR", Record("ANN") + std::string(30, 'x'));
  auto call = NewCall("Bob");
  ASSERT_TRUE(call->Start());
  EXPECT_EQ(call->p.RecordNumber, 2);
  ASSERT_EQ(Get("VORREL.USR").size(), 176u);
  EXPECT_EQ(Stored(2).substr(at::Name, 20), "BOB" + std::string(17, ' '));
  EXPECT_EQ(Stored(1), Record("ANN"));
  ASSERT_EQ(call->p.Roster.size(), 2u) << "the roster knows the new player";
}

TEST_F(PlayerSession, LastMessageReadIsLoweredToTheHighestMessageNumber) {
  std::string b = Record("BOB");
  Le32Float(b, at::LastMessageRead, 9.75f);
  Put("VORREL.USR", b);
  auto call = NewCall("BOB");
  ASSERT_TRUE(call->Start());
  EXPECT_EQ(call->p.Me.LastMessageRead, 0) << "no message file";

  players::MessageRecord m;
  m.MessageTo = "ALL";
  m.MessageNumber = 5;
  Put("VORREL.MSG", players::EncodeMessage(m));
  players::ReadPlayer(call->s, call->p, 1);
  EXPECT_EQ(call->p.Me.LastMessageRead, 5);

  m.MessageNumber = 20;
  Put("VORREL.MSG", players::EncodeMessage(m));
  players::ReadPlayer(call->s, call->p, 1);
  EXPECT_EQ(call->p.Me.LastMessageRead, 9) << "rounded down";

  // The file emptied by the sysop: the lowered place is the one stored.
  call.reset();
  Put("VORREL.USR", b);
  std::filesystem::remove(dir / "VORREL.MSG");
  auto again = NewCall("BOB");
  ASSERT_TRUE(again->Start());
  again->End();
  EXPECT_EQ(players::DecodePlayer(Stored(1)).LastMessageRead, 0);
}

// Reading and writing another player's record must leave the caller's own context alone. The write
// puts the name in upper case and pads it, and sets the date to today, but leaves the count of
// plays at 2.
TEST_F(PlayerSession, AnotherPlayersRecordIsWrittenWithTodaysDateAndTheOwnValuesStay) {
  std::string other = Record("ANN", "01-02-1990", 2);
  Le16(other, at::MazeInPlay, 1);
  Le16(other, at::CurrentRoom, 41);
  Put("VORREL.USR", Record("BOB") + other);
  auto call = NewCall("BOB");
  ASSERT_TRUE(call->Start());
  // This gold exists only in memory. It must survive the work on record 2 and must not reach
  // record 1, which is checked on disk at the end.
  call->p.Me.Gold = 123;
  players::PlayerRecord before = call->p.Me;

  players::PlayerRecord ann = players::ReadOtherPlayer(call->s, call->p, 2);
  EXPECT_EQ(ann.CurrentRoom, 41);
  ann.MazeInPlay = 0;
  ann.PlayerName = "ann";
  players::WriteOtherPlayer(call->s, call->p, 2, ann);

  EXPECT_EQ(call->p.Me.Gold, 123);
  EXPECT_EQ(call->p.Me.PlayerName, before.PlayerName);
  EXPECT_EQ(call->p.RecordNumber, 1);
  std::string stored = Stored(2);
  EXPECT_EQ(stored.substr(at::Name, 20), "ANN" + std::string(17, ' '));
  EXPECT_EQ(stored.substr(at::LastPlayDate, 10), "06-14-1991");
  EXPECT_EQ(ReadLe16(stored, at::PlaysToday), 2);
  EXPECT_EQ(ReadLe16(stored, at::MazeInPlay), 0);
  EXPECT_EQ(call->p.Roster[1].MazeInPlay, 0) << "the roster follows the write";
  EXPECT_EQ(ReadLe32Float(Stored(1), at::Gold), 0) << "the own record is untouched";
}

}  // namespace
