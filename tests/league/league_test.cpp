// The league between two data directories: export, import with its refusals,
// the announcements carried once, and the league table after the scoreboard.
#include "league/league.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/record_file.h"
#include "tests/players/mail_world.h"
#include "tests/support/as_nobody.h"

namespace {

namespace fs = std::filesystem;
using mail_test::MailWorld;

constexpr const char* kSecret = "league-secret-for-the-test";

void Settings(const std::string& dir, const std::string& id) {
  platform::ReplaceFile(dir + "/vorrel.cfg", "LEAGUE=Test League\nLEAGUE_BBS=" + id +
                                                 "\nLEAGUE_BBS_NAME=" + id +
                                                 " BBS\nLEAGUE_SECRET=" + kSecret + "\n");
}

league::LeagueSettings Read(const std::string& dir) {
  std::string problem;
  std::optional<league::LeagueSettings> s = league::ReadLeagueSettings(dir, problem);
  EXPECT_TRUE(s && problem.empty()) << problem;
  return s.value_or(league::LeagueSettings{});
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Two BBSes: A's players and announcements, B's mail and league table.
struct TwoBbses : ::testing::Test {
  MailWorld a, b;
  std::string box = b.dir + "/inbound";

  void SetUp() override {
    Settings(a.dir, "alpha");
    Settings(b.dir, "beta");
    fs::create_directory(box);
    a.Players({{"ANN", 1, 1234}, {"BOB", 0, 99}, {"CARL", 2, 77}});
    a.Messages(
        {mail_test::Msg("ALL", "Game Control", "ANN Solved Maze #1 on 12-21-2026/03:04:05", 1),
         mail_test::Msg("BOB", "ANN", "personal, stays home", 2)});
  }
  std::string Export() { return league::ExportLeague(a.dir, box, Read(a.dir), a.clock); }
  league::ImportReport Import() { return league::ImportLeague(b.dir, box, Read(b.dir), b.clock); }
  std::vector<players::MessageRecord> LeagueMail() {
    std::vector<players::MessageRecord> out;
    for (const auto& m : b.Stored())
      if (platform::TrimRight(m.MessageFrom) == league::kLeagueControl) out.push_back(m);
    return out;
  }
};

TEST_F(TwoBbses, AGoodPacketUpdatesTheTableAndCarriesTheAnnouncementsOnce) {
  std::string first = Export();
  league::ImportReport r = Import();
  ASSERT_EQ(r.accepted.size(), 1u);
  EXPECT_FALSE(fs::exists(first)) << "a taken packet is removed";

  league::LeagueState state = league::LoadLeague(b.dir);
  ASSERT_EQ(state.Bbses.size(), 1u);
  EXPECT_EQ(state.Bbses[0].Name, "alpha BBS");
  ASSERT_EQ(state.Bbses[0].Best.size(), 2u) << "BOB's character is dead and does not count";
  EXPECT_EQ(state.Bbses[0].Best[0].Name, "ANN");
  EXPECT_EQ(state.Bbses[0].Best[1].Name, "CARL");

  ASSERT_EQ(LeagueMail().size(), 1u);
  EXPECT_EQ(platform::TrimRight(LeagueMail()[0].MessageTo), "ALL");
  EXPECT_EQ(platform::TrimRight(LeagueMail()[0].MessageLine1),
            "ANN Solved Maze #1 on 12-21-2026/03:04:05");

  // The next export carries no announcement already sent.
  a.clock.Advance(60);
  Export();
  EXPECT_EQ(Import().accepted.size(), 1u);
  EXPECT_EQ(LeagueMail().size(), 1u);
}

TEST_F(TwoBbses, TheSamePacketTwiceChangesNothing) {
  std::string packet = Export();
  std::string bytes = platform::ReadWholeFile(packet).value();
  Import();
  std::string league_file = platform::ReadWholeFile(b.dir + "/VORREL.LEA").value();
  std::string mail = b.StoredBytes();

  platform::ReplaceFile(packet, bytes);
  league::ImportReport r = Import();
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_NE(r.rejected[0].find("not newer"), std::string::npos) << r.rejected[0];
  EXPECT_EQ(platform::ReadWholeFile(b.dir + "/VORREL.LEA").value(), league_file);
  EXPECT_EQ(b.StoredBytes(), mail);
  EXPECT_EQ(Files(box + "/rejected").size(), 1u);
}

TEST_F(TwoBbses, AnAlteredPacketIsMovedAsideAndLoggedWithoutTheSecret) {
  std::string packet = Export();
  std::string bytes = platform::ReadWholeFile(packet).value();
  bytes[bytes.find("1234")] = '9';
  platform::ReplaceFile(packet, bytes);

  league::ImportReport r = Import();
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_TRUE(league::LoadLeague(b.dir).Bbses.empty());
  EXPECT_TRUE(LeagueMail().empty());
  EXPECT_EQ(Files(box), std::vector<std::string>{});
  EXPECT_EQ(Files(box + "/rejected"), std::vector<std::string>{fs::path(packet).filename()});
  std::string log = platform::ReadWholeFile(b.dir + "/VORREL.ERR").value_or("");
  EXPECT_NE(log.find("rejected: signature does not match"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

TEST_F(TwoBbses, OwnPacketsAndOtherFilesAreLeftAlone) {
  std::string packet = league::ExportLeague(a.dir, box, Read(a.dir), a.clock);
  Settings(b.dir, "alpha");  // B now believes it is A
  platform::ReplaceFile(box + "/notes.txt", "not a packet");
  league::ImportReport r = league::ImportLeague(b.dir, box, Read(b.dir), b.clock);
  EXPECT_EQ(r.own.size(), 1u);
  EXPECT_TRUE(fs::exists(packet));
  EXPECT_TRUE(fs::exists(box + "/notes.txt"));
}

// B's import as the unprivileged owner of B's data directory (root reads
// and removes whatever it likes): "taken N; " and each failure's text.
std::string ImportAsOwner(TwoBbses& t, mode_t box_mode) {
  using test_support::kNobody;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& e : fs::recursive_directory_iterator(t.b.dir)) {
      EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
    }
    EXPECT_EQ(::chown(t.b.dir.c_str(), kNobody, kNobody), 0);
  }
  league::LeagueSettings settings = Read(t.b.dir);
  ::chmod(t.box.c_str(), box_mode);
  const std::string said = test_support::SaidAsNobody([&] {
    std::string said;
    try {
      league::ImportReport r = league::ImportLeague(t.b.dir, t.box, settings, t.b.clock);
      said = "taken " + std::to_string(r.accepted.size()) + "; ";
      for (const std::string& f : r.failed) said += f + "; ";
    } catch (const std::exception& e) {
      said = std::string("threw ") + e.what();
    }
    return said;
  });
  ::chmod(t.box.c_str(), 0755);
  return said;
}

TEST_F(TwoBbses, APacketThatCannotBeReadOrRemovedIsReportedAndTheOthersAreTaken) {
  std::string good = Export();
  platform::ReplaceFile(box + "/gamma-1.vlp", "whatever");
  ::chmod((box + "/gamma-1.vlp").c_str(), 0);
  std::string said = ImportAsOwner(*this, 0755);
  EXPECT_EQ(said.rfind("taken 1; ", 0), 0u) << said;
  EXPECT_NE(said.find("gamma-1.vlp: Permission denied"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(good));
  EXPECT_TRUE(fs::exists(box + "/gamma-1.vlp")) << "left for the sysop to look at";

  // A read-only inbox: the packet is taken but stays, and that is said.
  fs::remove(box + "/gamma-1.vlp");
  a.clock.Advance(60);
  good = Export();
  said = ImportAsOwner(*this, 0555);
  EXPECT_EQ(said.rfind("taken 1; ", 0), 0u) << said;
  EXPECT_NE(said.find("taken, but not removed: Permission denied"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(good));
}

TEST_F(TwoBbses, SequenceNumbersOnlyGrowEvenWhenTheLeagueFileIsLost) {
  std::string first = Export();
  fs::remove(a.dir + "/VORREL.LEA");
  a.clock.Advance(1);
  std::string second = Export();
  EXPECT_EQ(Import().accepted.size(), 2u) << first << " then " << second;
}

TEST(LeagueSettings, NamesWhatIsMissingWithoutShowingTheSecret) {
  MailWorld w;
  std::string problem;
  EXPECT_FALSE(league::ReadLeagueSettings(w.dir, problem)) << "no league: nothing is active";
  platform::ReplaceFile(w.dir + "/vorrel.cfg", "LEAGUE=Test League\nLEAGUE_BBS=../etc\n");
  ASSERT_TRUE(league::ReadLeagueSettings(w.dir, problem));
  EXPECT_NE(problem.find("LEAGUE_BBS="), std::string::npos);
  platform::ReplaceFile(w.dir + "/vorrel.cfg", "LEAGUE=Test League\nLEAGUE_BBS=alpha\n");
  league::ReadLeagueSettings(w.dir, problem);
  EXPECT_EQ(problem, "LEAGUE_SECRET= is not set");
}

TEST(LeagueTable, FollowsTheScoreboardWithEveryBbsAndItsLastReport) {
  MailWorld w;
  Settings(w.dir, "beta");
  w.Players({{"ZED", 1, 5}});
  league::LeagueState state;
  state.Bbses.push_back({"alpha", "Alpha BBS", 9, "2026-12-20T23:00:00Z", {{"ANN", 1234, true}}});
  league::SaveLeague(w.dir, state);
  w.Type(" ");
  league::ShowLeagueTable(w.s, w.p);
  const std::string sent = w.Sent();
  size_t title = sent.find("League Table: Test League\r\n");
  size_t alpha = sent.find("Alpha BBS                                 reported 12-20-2026\r\n");
  size_t ann = sent.find("    ANN                     1234\r\n");
  size_t beta = sent.find("beta BBS                                  this BBS\r\n");
  size_t zed = sent.find("    ZED                     5\r\n");
  ASSERT_NE(title, std::string::npos) << sent;
  EXPECT_TRUE(title < alpha && alpha < ann && ann < beta && beta < zed) << sent;
  EXPECT_NE(sent.find("Press ANY KEY"), std::string::npos);
}

TEST(LeagueTable, IsNotShownWithoutALeague) {
  MailWorld w;
  league::ShowLeagueTable(w.s, w.p);
  EXPECT_EQ(w.Sent(), "");
}

}  // namespace

namespace {

TEST(LeagueCommand, AnUnreadableSettingsFileIsAnErrorNotACrash) {
  using test_support::kNobody;
  const bool root = ::geteuid() == 0;
  MailWorld w;
  Settings(w.dir, "alpha");
  ::chmod((w.dir + "/vorrel.cfg").c_str(), 0);
  if (root) {
    ASSERT_EQ(::chown(w.dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((w.dir + "/vorrel.cfg").c_str(), kNobody, kNobody), 0);
  }
  for (const char* command : {"--league-export", "--league-import"}) {
    SCOPED_TRACE(command);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
      if (::chdir(w.dir.c_str()) != 0) ::_exit(91);
      ::_exit(league::RunLeagueCommand({command, "."}).value_or(92));
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << "status " << st;
  }
}

}  // namespace
