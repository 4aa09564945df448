// The league between data directories: export and import with their
// refusals, passing packets on across a chain and a loop, announcements
// stored once whatever fails, the members' keys, and the league table.
#include "league/league.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "machine/data_lock.h"
#include "machine/record_file.h"
#include "tests/players/mail_world.h"
#include "tests/support/as_nobody.h"
#include "tests/support/write_fault.h"

namespace {

namespace fs = std::filesystem;
using mail_test::MailWorld;

constexpr const char* kSecret = "league-secret-for-the-test";

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The files of a folder and of every folder inside it.
std::vector<std::string> AllFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir));
  std::sort(out.begin(), out.end());
  return out;
}

// One BBS of a test league: its data directory, its key, its links.
struct Bbs {
  std::string id;
  MailWorld w;
  std::string extra;  // more lines of vorrel.cfg
  std::vector<std::string> links;

  Bbs(std::string id_, const std::string& members) : id(std::move(id_)) {
    Config(members, true);
    league::SigningKey key = league::MakeKey(w.dir);
    memberline = league::MemberLine(Settings(), key);
  }
  void Config(const std::string& members, bool secret) {
    members_ = members;
    secret_ = secret;
    Write();
  }
  void Write() {
    std::string cfg = "LEAGUE=Test League\nLEAGUE_BBS=" + id + "\nLEAGUE_BBS_NAME=" + id +
                      " BBS\nLEAGUE_MEMBERS=" + members_ + "\n" + extra;
    if (secret_) cfg += std::string("LEAGUE_SECRET=") + kSecret + "\n";
    for (const std::string& l : links) cfg += "LEAGUE_LINK=" + l + "\n";
    machine::ReplaceFile(w.dir + "/vorrel.cfg", cfg);
  }
  league::LeagueSettings Settings() const {
    std::string problem;
    std::optional<league::LeagueSettings> s = league::ReadLeagueSettings(w.dir, problem);
    EXPECT_TRUE(s && problem.empty()) << problem;
    return s.value_or(league::LeagueSettings{});
  }
  std::string Export(const std::string& box) {
    return league::ExportLeague(w.dir, box, Settings(), w.clock);
  }
  league::ImportReport Import(const std::string& box) {
    return league::ImportLeague(w.dir, box, Settings(), w.clock);
  }
  league::ImportReport Run() { return league::RunLeague(w.dir, Settings(), w.clock); }
  void Announce(const std::string& text) {
    machine::DataLock lock(w.dir);
    players::MessageRecord m = mail_test::Msg("ALL", "Game Control", text, 0);
    players::PutMessage(w.dir, m);
  }
  // Line 1 of every announcement from other BBSes, with how often it is stored.
  std::map<std::string, int> LeagueMail() const {
    std::map<std::string, int> out;
    for (const auto& m : w.Stored())
      if (machine::TrimRight(m.MessageFrom) == league::kLeagueControl)
        ++out[machine::TrimRight(m.MessageLine1)];
    return out;
  }
  std::vector<std::string> Table() {
    std::vector<std::string> ids;
    for (const league::LeagueBbs& b : league::LoadLeague(w.dir).Bbses) ids.push_back(b.Id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::string memberline;

 private:
  std::string members_;
  bool secret_ = true;
};

// A league of BBSes sharing one members file.
struct League : ::testing::Test {
  std::string root = [] {
    char pattern[] = "/tmp/vorrel-league-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    ::chmod(dir.c_str(), 0755);  // for the tests that run as nobody
    return dir;
  }();
  std::string members = root + "/members";
  std::vector<std::unique_ptr<Bbs>> bbses;

  ~League() override { fs::remove_all(root); }
  Bbs& Add(const std::string& id) {
    bbses.push_back(std::make_unique<Bbs>(id, members));
    WriteMembers();
    return *bbses.back();
  }
  void WriteMembers(const std::string& leave_out = "") {
    std::string text = "# the league's members\n";
    for (const auto& b : bbses)
      if (b->id != leave_out && !b->memberline.empty()) text += b->memberline + "\n";
    machine::ReplaceFile(members, text);
    ::chmod(members.c_str(), 0644);
  }
  std::string Box(const std::string& name) {
    fs::create_directories(root + "/" + name);
    return root + "/" + name;
  }
  // A link both ways between a and b through two folders.
  void Link(Bbs& a, Bbs& b) {
    const std::string ab = Box(a.id + "-" + b.id), ba = Box(b.id + "-" + a.id);
    a.links.push_back(b.id + " " + ab + " " + ba);
    b.links.push_back(a.id + " " + ba + " " + ab);
    a.Write();
    b.Write();
  }
};

struct TwoBbses : League {
  Bbs& a = Add("alpha");
  Bbs& b = Add("beta");
  std::string box = Box("inbound");

  void SetUp() override {
    a.w.Players({{"ANN", 1, 1234}, {"BOB", 0, 99}, {"CARL", 2, 77}});
    a.Announce("ANN Solved Maze #1 on 12-21-2026/03:04:05");
    machine::DataLock lock(a.w.dir);
    players::PutMessage(a.w.dir, mail_test::Msg("BOB", "ANN", "personal, stays home", 0));
  }
};

TEST_F(TwoBbses, AGoodPacketUpdatesTheTableAndCarriesTheAnnouncementsOnce) {
  // The packet is dated by the time of day, which the sysop has set since
  // the door's monotonic clock started.
  a.w.clock.StepWall(3600);
  const std::string name = "alpha-" + std::to_string(a.w.clock.EpochSeconds());
  a.Export(box);
  EXPECT_EQ(Files(box), (std::vector<std::string>{name + ".vl2", name + ".vlp"}))
      << "signed with the key, and for BBSes still on the secret";
  league::ImportReport r = b.Import(box);
  EXPECT_EQ(r.accepted, std::vector<std::string>{name + ".vl2"});
  EXPECT_EQ(r.already, std::vector<std::string>{name + ".vlp"});
  EXPECT_FALSE(r.Troubled());
  EXPECT_EQ(Files(box), std::vector<std::string>{});

  league::LeagueState state = league::LoadLeague(b.w.dir);
  ASSERT_EQ(state.Bbses.size(), 1u);
  EXPECT_EQ(state.Bbses[0].Name, "alpha BBS");
  ASSERT_EQ(state.Bbses[0].Best.size(), 2u) << "BOB's character is dead and does not count";
  EXPECT_EQ(state.Bbses[0].Best[0].Name, "ANN");
  EXPECT_EQ(state.Bbses[0].Best[1].Name, "CARL");
  EXPECT_EQ(b.LeagueMail(),
            (std::map<std::string, int>{{"ANN Solved Maze #1 on 12-21-2026/03:04:05", 1}}));

  // The next export carries no announcement already sent; one made since
  // goes out once, and so does everything again after A's league file is
  // lost, but B knows each by its identity.
  a.w.clock.Advance(60);
  a.Announce("ANN killed off BOB on 12-21-2026");
  a.Export(box);
  fs::remove(a.w.dir + "/VORREL.LEA");
  a.w.clock.Advance(60);
  a.Export(box);
  EXPECT_EQ(b.Import(box).accepted.size(), 2u);
  EXPECT_EQ(b.LeagueMail(),
            (std::map<std::string, int>{{"ANN Solved Maze #1 on 12-21-2026/03:04:05", 1},
                                        {"ANN killed off BOB on 12-21-2026", 1}}));
}

TEST_F(TwoBbses, ThePacketTakenBeforeIsRemovedAndChangesNothing) {
  a.Config(members, false);
  std::string packet = a.Export(box);
  std::string bytes = machine::ReadWholeFile(packet).value();
  b.Import(box);
  std::string league_file = machine::ReadWholeFile(b.w.dir + "/VORREL.LEA").value();
  std::string mail = b.w.StoredBytes();

  // As after an import killed before it removed the packet.
  machine::ReplaceFile(packet, bytes);
  league::ImportReport r = b.Import(box);
  EXPECT_EQ(r.already.size(), 1u);
  EXPECT_FALSE(r.Troubled());
  EXPECT_EQ(machine::ReadWholeFile(b.w.dir + "/VORREL.LEA").value(), league_file);
  EXPECT_EQ(b.w.StoredBytes(), mail);
  EXPECT_EQ(Files(box), std::vector<std::string>{});
}

TEST_F(TwoBbses, AnAlteredPacketIsMovedAsideAndLoggedWithoutTheSecret) {
  a.Config(members, false);
  std::string packet = a.Export(box);
  std::string bytes = machine::ReadWholeFile(packet).value();
  bytes[bytes.find("1234")] = '9';
  machine::ReplaceFile(packet, bytes);

  league::ImportReport r = b.Import(box);
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_TRUE(r.Troubled());
  EXPECT_TRUE(league::LoadLeague(b.w.dir).Bbses.empty());
  EXPECT_TRUE(b.LeagueMail().empty());
  EXPECT_EQ(Files(box), std::vector<std::string>{"rejected"});
  EXPECT_EQ(Files(box + "/rejected"), std::vector<std::string>{fs::path(packet).filename()});
  std::string log = machine::ReadWholeFile(b.w.dir + "/VORREL.ERR").value_or("");
  EXPECT_NE(log.find("rejected: signature does not match alpha's key"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

TEST_F(TwoBbses, TheMembersFileDecidesWhoseSignatureCounts) {
  // gamma, a member, signs with its own key in alpha's name.
  Bbs& gamma = Add("gamma");
  machine::ReplaceFile(gamma.w.dir + "/vorrel.cfg",
                       "LEAGUE=Test League\nLEAGUE_BBS=alpha\nLEAGUE_BBS_NAME=GAMMA\n");
  gamma.Export(box);
  league::ImportReport r = b.Import(box);
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_NE(r.rejected[0].find("does not match alpha's key"), std::string::npos) << r.rejected[0];
  EXPECT_TRUE(b.Table().empty());
  fs::remove_all(box + "/rejected");

  // Whoever holds the secret cannot speak for a member either.
  a.Config(members, false);
  const std::string name = fs::path(a.Export(box)).filename();
  league::Packet forged;
  forged.Version = league::kPacketVersion1;
  forged.League = "Test League";
  forged.BbsId = "alpha";
  forged.BbsName = "alpha BBS";
  forged.Sequence = a.w.clock.EpochSeconds() + 1000;
  forged.Time = "1991-06-14T12:00:00Z";
  forged.Announcements = {{"ALPHA SLAYER killed off EVERYONE", "", "", ""}};
  machine::ReplaceFile(box + "/alpha-2.vlp", league::EncodePacket(forged, kSecret));
  r = b.Import(box);
  EXPECT_EQ(r.accepted, std::vector<std::string>{name});
  EXPECT_EQ(r.already, std::vector<std::string>{"alpha-2.vlp"});
  EXPECT_EQ(b.LeagueMail().count("ALPHA SLAYER killed off EVERYONE"), 0u);

  // A BBS still on version 1 counts only while the secret is set.
  Bbs& old = Add("oldie");
  fs::remove(old.w.dir + "/" + league::kKeyFileName);
  old.memberline.clear();
  WriteMembers();
  old.Export(box);
  b.Config(members, false);
  r = b.Import(box);
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_NE(r.rejected[0].find("LEAGUE_SECRET is not set"), std::string::npos) << r.rejected[0];
  old.w.clock.Advance(1);
  old.Export(box);
  b.Config(members, true);
  EXPECT_EQ(b.Import(box).accepted.size(), 1u);
  EXPECT_EQ(b.Table(), (std::vector<std::string>{"alpha", "oldie"}));

  // A member taken off the list leaves the table and is refused.
  WriteMembers("alpha");
  a.w.clock.Advance(1);
  a.Export(box);
  r = b.Import(box);
  ASSERT_EQ(r.rejected.size(), 1u);
  EXPECT_NE(r.rejected[0].find("not in the members file"), std::string::npos) << r.rejected[0];
  EXPECT_EQ(b.Table(), std::vector<std::string>{"oldie"});
}

TEST_F(TwoBbses, TrustLimitsOnTimeAndText) {
  a.Config(members, false);
  // Dated two days ahead: held back, left for the day it may be taken.
  a.w.clock.Advance(2 * 24 * 3600);
  std::string ahead = a.Export(box);
  league::ImportReport r = b.Import(box);
  ASSERT_EQ(r.held.size(), 1u);
  EXPECT_TRUE(r.Troubled());
  EXPECT_TRUE(fs::exists(ahead));
  EXPECT_TRUE(b.Table().empty());
  b.w.clock.Advance(2 * 24 * 3600);
  EXPECT_EQ(b.Import(box).accepted.size(), 1u);

  // A CP437 letter travels; BBSes silent for LEAGUE_EXPIRE_DAYS leave the table.
  a.w.Players({{"J\x81RGEN", 1, 50}});
  a.w.clock.Advance(60);
  b.w.clock.Advance(60);
  a.Export(box);
  b.Import(box);
  EXPECT_EQ(league::LoadLeague(b.w.dir).Bbses.at(0).Best.at(0).Name, "J\x81RGEN");
  b.extra = "LEAGUE_EXPIRE_DAYS=3\n";
  b.Write();
  b.w.clock.Advance(4 * 24 * 3600);
  a.Export(box);  // an old packet arriving late is not taken either
  r = b.Import(box);
  EXPECT_EQ(r.already.size(), 1u);
  EXPECT_TRUE(b.Table().empty());
}

TEST_F(TwoBbses, AFullDataDirectoryDuringTheExportSendsNothingAndLeavesNothing) {
  test_support::SetWriteFault([](const std::string& path) {
    return path.find("VORREL.LEA") != std::string::npos ? ENOSPC : 0;
  });
  EXPECT_THROW(a.Export(box), std::exception);
  test_support::SetWriteFault(nullptr);
  EXPECT_EQ(AllFiles(box), std::vector<std::string>{});
  a.Export(box);
  b.Import(box);
  EXPECT_EQ(b.LeagueMail().size(), 1u);
  EXPECT_EQ(b.LeagueMail().begin()->second, 1);
}

// A packet staged and committed before a run was killed goes out with the
// next run; one staged but not committed is removed.
TEST_F(TwoBbses, AStoppedExportIsFinishedOrUndoneByTheNextRun) {
  a.Config(members, false);
  a.Export(box);
  const std::string sent = Files(box).at(0);
  fs::create_directory(box + "/" + league::kStagingFolder);
  fs::rename(box + "/" + sent, box + "/" + league::kStagingFolder + "/" + sent);
  machine::ReplaceFile(box + "/" + league::kStagingFolder + "/alpha-999999999.vl2", "half");
  fs::create_directory(box + "/.vorrel-4242");  // as an older door's killed export left it
  machine::ReplaceFile(box + "/.vorrel-4242/alpha-5.vlp", "never sent");
  a.w.clock.Advance(1);
  const std::string next = fs::path(a.Export(box)).filename();
  EXPECT_EQ(Files(box), (std::vector<std::string>{sent, next}));
  EXPECT_EQ(b.Import(box).accepted.size(), 2u);
  EXPECT_EQ(b.LeagueMail().begin()->second, 1);
}

// The owner of B's data directory runs the import (root may do anything).
std::string ImportAsOwner(Bbs& b, const std::string& box, mode_t box_mode) {
  using test_support::kNobody;
  if (::geteuid() == 0) {
    for (const std::string& dir : {b.w.dir, box}) {
      for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
      EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    }
  }
  league::LeagueSettings settings = b.Settings();
  ::chmod(box.c_str(), box_mode);
  const std::string said = test_support::SaidAsNobody([&] {
    std::string said;
    try {
      league::ImportReport r = league::ImportLeague(b.w.dir, box, settings, b.w.clock);
      said = "taken " + std::to_string(r.accepted.size()) + "; ";
      for (const std::string& f : r.failed) said += f + "; ";
    } catch (const std::exception& e) {
      said = std::string("threw ") + e.what();
    }
    return said;
  });
  ::chmod(box.c_str(), 0755);
  return said;
}

TEST_F(TwoBbses, OnePacketThatCannotBeTakenNeverStopsTheOthers) {
  a.Config(members, false);
  // An unreadable packet and a file named "rejected" beside a good one.
  std::string good = a.Export(box);
  machine::ReplaceFile(box + "/gamma-1.vl2", "whatever");
  machine::ReplaceFile(box + "/delta-1.vl2", "whatever");
  ::chmod((box + "/gamma-1.vl2").c_str(), 0);
  machine::ReplaceFile(box + "/rejected", "delivered by a mailer");
  std::string said = ImportAsOwner(b, box, 0755);
  ASSERT_EQ(said.rfind("taken 1; ", 0), 0u) << said;
  EXPECT_NE(said.find("gamma-1.vl2: Permission denied"), std::string::npos) << said;
  EXPECT_NE(said.find("rejected is not a folder; delta-1.vl2 is left"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(good));
  EXPECT_TRUE(fs::exists(box + "/gamma-1.vl2")) << "left for the sysop to look at";
  std::string log = machine::ReadWholeFile(b.w.dir + "/VORREL.ERR").value_or("");
  EXPECT_NE(log.find("gamma-1.vl2"), std::string::npos) << log;

  // An inbox this user may not write: the packet is taken but stays, and
  // the next import knows it as taken.
  fs::remove(box + "/gamma-1.vl2");
  fs::remove(box + "/delta-1.vl2");
  a.w.clock.Advance(60);
  good = a.Export(box);
  said = ImportAsOwner(b, box, 0555);
  ASSERT_EQ(said.rfind("taken 1; ", 0), 0u) << said;
  EXPECT_NE(said.find("taken, but not removed: Permission denied"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(good));
  league::ImportReport again = b.Import(box);
  EXPECT_EQ(again.already.size(), 1u);
  EXPECT_FALSE(again.Troubled());
}

// Five BBSes in a chain a-b-c-d-e with a loop e-a: each run imports, passes
// on and exports; every BBS ends with every other in its table and each
// announcement once.
TEST_F(League, PacketsArePassedOnAlongAChainAndAroundALoopOnce) {
  const std::vector<std::string> ids = {"a", "b", "c", "d", "e"};
  for (const std::string& id : ids) Add(id);
  for (size_t i = 0; i + 1 < ids.size(); ++i) Link(*bbses[i], *bbses[i + 1]);
  Link(*bbses[4], *bbses[0]);
  for (auto& b : bbses) {
    b->w.Players({{"P" + b->id, 1, 10}});
    b->Announce(b->id + " won");
    b->Announce(b->id + " killed off someone");
  }
  size_t passed = 0, came_back = 0;
  for (int round = 0; round < 4; ++round)
    for (auto& b : bbses) {
      b->w.clock.Advance(1);
      league::ImportReport r = b->Run();
      EXPECT_FALSE(r.Troubled()) << b->id << ": " << (r.failed.empty() ? "" : r.failed[0]);
      passed += r.passed_on;
      came_back += r.own.size();
    }
  EXPECT_GT(passed, 0u);
  EXPECT_GT(came_back, 0u) << "round the loop, a BBS's own packets come back and are removed";
  for (auto& b : bbses) {
    SCOPED_TRACE(b->id);
    std::vector<std::string> others, table = b->Table();
    std::map<std::string, int> mail;
    for (const std::string& id : ids)
      if (id != b->id) {
        others.push_back(id);
        mail[id + " won"] = 1;
        mail[id + " killed off someone"] = 1;
      }
    EXPECT_EQ(table, others);
    EXPECT_EQ(b->LeagueMail(), mail);
  }
  // Nothing is left behind but the last round's packets in the outboxes.
  for (const std::string& f : AllFiles(root))
    EXPECT_EQ(f.find(league::kStagingFolder), std::string::npos) << f;
}

// A's older packet comes round by the longer way, in the inbox of the link
// read second: it is still taken before the newer one, not lost as old.
TEST_F(League, PacketsAreTakenInTheirOrderWhicheverLinkBroughtThem) {
  Bbs& a = Add("a");
  Bbs& b = Add("b");
  a.Config(members, false);
  b.links = {"a " + Box("b-a") + " " + Box("a-b"), "c " + Box("b-c") + " " + Box("c-b")};
  b.Write();
  a.Announce("first news");
  a.Export(Box("c-b"));
  a.w.clock.Advance(60);
  a.Announce("second news");
  a.Export(Box("a-b"));
  league::ImportReport r = b.Run();
  EXPECT_EQ(r.accepted.size(), 2u);
  EXPECT_EQ(b.LeagueMail(), (std::map<std::string, int>{{"first news", 1}, {"second news", 1}}));
}

TEST(LeagueSettings, NamesWhatIsWrongWithoutShowingTheSecret) {
  MailWorld w;
  std::string problem;
  EXPECT_FALSE(league::ReadLeagueSettings(w.dir, problem)) << "no league: nothing is active";
  struct Case {
    const char* lines;
    const char* problem;
  };
  for (const Case& c : {
           Case{"LEAGUE_BBS=../etc\n", "LEAGUE_BBS="},
           Case{"LEAGUE_BBS=alpha\nLEAGUE_LINK=hub /out\n", "LEAGUE_LINK=hub /out:"},
       }) {
    machine::ReplaceFile(w.dir + "/vorrel.cfg",
                         std::string("LEAGUE=Test League\nLEAGUE_SECRET=s3cr3t\n") + c.lines);
    ASSERT_TRUE(league::ReadLeagueSettings(w.dir, problem));
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    EXPECT_EQ(problem.find("s3cr3t"), std::string::npos);
  }
  // Every link line counts, and relative folders are the data directory's.
  machine::ReplaceFile(w.dir + "/vorrel.cfg",
                       "LEAGUE=Test League\nLEAGUE_BBS=alpha\nLEAGUE_LINK=hub /o/hub in/hub\n"
                       "LEAGUE_LINK=leaf\t/o/leaf  /i/leaf\n");
  std::optional<league::LeagueSettings> s = league::ReadLeagueSettings(w.dir, problem);
  ASSERT_TRUE(s && problem.empty()) << problem;
  ASSERT_EQ(s->Links.size(), 2u);
  EXPECT_EQ(s->Links[0].Inbox, w.dir + "/in/hub");
  EXPECT_EQ(s->Links[1].Outbox, "/o/leaf");
  EXPECT_EQ(s->ExpireDays, 60);
  // A days count that is no number is the settings file's problem, not the
  // league's: the default counts.
  machine::ReplaceFile(w.dir + "/vorrel.cfg",
                       "LEAGUE=Test League\nLEAGUE_BBS=alpha\nLEAGUE_EXPIRE_DAYS=soon\n");
  s = league::ReadLeagueSettings(w.dir, problem);
  ASSERT_TRUE(s && problem.empty()) << problem;
  EXPECT_EQ(s->ExpireDays, 60);
}

TEST(LeagueKey, IsMadeOnceReadableByItsOwnerAlone) {
  MailWorld w;
  league::SigningKey first = league::MakeKey(w.dir);
  struct stat st {};
  ASSERT_EQ(::stat((w.dir + "/" + league::kKeyFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(league::MakeKey(w.dir).PublicHex(), first.PublicHex());
  EXPECT_EQ(Files(w.dir), std::vector<std::string>{league::kKeyFileName});
}

TEST(LeagueTable, ShowsTheBestTwentyThenThisBbsInLocalDates) {
  MailWorld w;
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  machine::ReplaceFile(w.dir + "/vorrel.cfg",
                       "LEAGUE=Test League\nLEAGUE_BBS=beta\nLEAGUE_BBS_NAME=beta BBS\n");
  w.Players({{"ZED", 1, 5}});
  league::LeagueState state;
  for (int i = 1; i <= 25; ++i) {
    league::LeagueBbs& b = state.Add("bbs" + std::to_string(i));
    b.Name = "BBS number " + std::to_string(i);
    b.Time = "1991-06-14T03:00:00Z";
    b.Best = {{"P" + std::to_string(i), static_cast<uint32_t>(1000 + i), true}};
  }
  league::SaveLeague(w.dir, state);
  w.Type("     ");
  league::ShowLeagueTable(w.s, w.p);
  ::unsetenv("TZ");
  ::tzset();
  const std::string sent = w.Sent();
  size_t title = sent.find("League Table: Test League\r\n");
  size_t top = sent.find("BBS number 25                             reported 06-13-1991\r\n");
  size_t last = sent.find("BBS number 6 ");
  size_t beta = sent.find("beta BBS                                  this BBS\r\n");
  size_t zed = sent.find("    ZED                     5\r\n");
  ASSERT_NE(title, std::string::npos) << sent;
  EXPECT_TRUE(title < top && top < last && last < beta && beta < zed) << sent;
  EXPECT_EQ(sent.find("BBS number 5 "), std::string::npos) << "the 21st is left out";
  // Each page fits the sysop's 23-row window with its pause, its title on top.
  size_t page = title, pages = 0;
  for (size_t pause; (pause = sent.find("Press ANY KEY", page)) != std::string::npos;) {
    ++pages;
    const std::string lines = sent.substr(page, pause - page);
    EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), 22) << lines;
    EXPECT_EQ(lines.rfind("League Table: Test League", 0), 0u) << lines;
    page = sent.find("League Table", pause);
    if (page == std::string::npos) break;
  }
  EXPECT_GE(pages, 3u);
}

TEST(LeagueTable, IsNotShownWithoutALeague) {
  MailWorld w;
  league::ShowLeagueTable(w.s, w.p);
  EXPECT_EQ(w.Sent(), "");
}

TEST(LeagueCommand, RootIsSentToTheBbsUsersAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can be refused";
  MailWorld w;
  machine::ReplaceFile(w.dir + "/vorrel.cfg", "LEAGUE=Test League\nLEAGUE_BBS=alpha\n");
  ASSERT_EQ(::chown(w.dir.c_str(), test_support::kNobody, test_support::kNobody), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(w.dir.c_str()) != 0) ::_exit(91);
    ::_exit(league::RunLeagueCommand(league::LeagueCommand::kKey, "--league-key", "", false));
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << "status " << st;
  EXPECT_EQ(Files(w.dir), std::vector<std::string>{"vorrel.cfg"}) << "root made nothing there";
}

TEST(LeagueCommand, AnUnreadableSettingsFileIsAnErrorNotACrash) {
  using test_support::kNobody;
  const bool root = ::geteuid() == 0;
  MailWorld w;
  machine::ReplaceFile(w.dir + "/vorrel.cfg", "LEAGUE=Test League\nLEAGUE_BBS=alpha\n");
  ::chmod((w.dir + "/vorrel.cfg").c_str(), 0);
  if (root) {
    ASSERT_EQ(::chown(w.dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((w.dir + "/vorrel.cfg").c_str(), kNobody, kNobody), 0);
  }
  for (league::LeagueCommand command :
       {league::LeagueCommand::kExport, league::LeagueCommand::kRun}) {
    SCOPED_TRACE(static_cast<int>(command));
    pid_t pid = ::fork();
    if (pid == 0) {
      if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
      if (::chdir(w.dir.c_str()) != 0) ::_exit(91);
      ::_exit(league::RunLeagueCommand(command, "--league-run", ".", false));
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << "status " << st;
  }
}

}  // namespace
