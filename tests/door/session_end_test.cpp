// The orderly end (player stored, maze question in local sessions, closing
// banner) and the error trap with its log line.
#include <gtest/gtest.h>

#include "door_fixture.h"

namespace door_test {
namespace {

class SessionEnd : public DoorTest {
 protected:
  void StartRemote() {
    Remote();
    s.start.TimeAllowance = std::chrono::minutes{35};
    door::StartClock(s);
    Sent();
    stored = 0;
    s.StorePlayer = [&] { ++stored; };
  }
  int stored = 0;
};

// Rows 21 and 22, each erased past its text, and row 23 erased for the pause.
std::string ClosingBanner() {
  auto c = [](const char* seq) { return kEsc + seq; };
  return c("[21;1H") + c("[0;1;36;40m") + "\r\rClosing the " + c("[0;1;32;40m") + "Vorrel!" +
         c("[0;1;36;40m") + " DOOR . . ." + c("[0;1;37;40m") + " Are we having fun YET?" + c("[K") +
         "\r\n" + c("[0;1;33;40m") + "Returning to " + c("[0;1;31;40m") + "MyBBS" +
         c("[0;1;33;40m") + "." + c("[0;1;32;40m") + "  Please wait while the " + c("[0;1;33;40m") +
         "BBS " + c("[0;32;40m") + "reloads . . ." + c("[K") + "\r\n" + c("[K");
}

// The banner's own pause, on row 23.
std::string PauseAfterBanner() {
  std::string erase;
  for (int i = 0; i < 27; ++i) erase += "\b \b";
  return kEsc + "[0;1;33;40mPress " + kEsc + "[0;30;47mANY KEY" + kEsc +
         "[0;1;33;40m to continue: " + erase;
}

TEST_F(SessionEnd, RemoteStoresThePlayerAndShowsTheBannerWithoutAMazeQuestion) {
  StartRemote();
  bool maze_saved = false;
  s.SaveMazeState = [&] { maze_saved = true; };
  line->Type("x");
  EXPECT_EQ(door::RunSession(s, [&] { door::SessionEnd(s); }), 0);
  EXPECT_EQ(stored, 1);
  EXPECT_FALSE(maze_saved);
  EXPECT_EQ(Sent(), ClosingBanner() + PauseAfterBanner());
  EXPECT_TRUE(line->closed);
  EXPECT_TRUE(line->dtr_raised);
}

TEST_F(SessionEnd, LocalMazeQuestion) {
  struct Case {
    const char* answer;
    bool saved;
  };
  for (Case c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"\r", false}}) {
    SCOPED_TRACE(c.answer);
    Fresh();
    s.start.LocalMode = true;
    s.sysop.HotKeysOn = true;
    s.start.BbsName = "DOS";
    // The play area as a game leaves it: the scrolling window above the
    // status rows, a picture down to row 21.
    screen.SetWindow(1, 23);
    for (int row = 1; row <= 21; ++row) {
      screen.SetCell(row, 1, term::Cell{static_cast<uint8_t>('A' + row - 1), {}});
    }
    bool saved = false;
    s.SaveMazeState = [&] {
      saved = true;
      EXPECT_TRUE(ScreenHas("Do you wish to save the maze in the condition you left it? (y/N) " +
                            std::string(c.answer)));
    };
    console.Type(std::string(c.answer) + "k");
    EXPECT_TRUE(Ends([&] { door::SessionEnd(s); }));
    EXPECT_EQ(saved, c.saved);
    // Neither the question nor the answer's Enter is left on the screen,
    // and the banner's pause on row 23 has not moved the picture.
    EXPECT_FALSE(ScreenHas("(y/N)"));
    EXPECT_EQ(screen.CharAt(1, 1), 'A');
    EXPECT_EQ(screen.CharAt(20, 1), 'T');
    EXPECT_EQ(ScreenText(21, 1, 80),
              "Closing the Vorrel! DOOR . . . Are we having fun YET?" + std::string(27, ' '));
    EXPECT_EQ(ScreenText(23, 1, 80), std::string(80, ' '));
  }
}

TEST_F(SessionEnd, EndBeforeAnythingWasLoadedStillShowsTheBanner) {
  StartRemote();
  s.StorePlayer = nullptr;
  line->Type("x");
  EXPECT_TRUE(Ends([&] { door::SessionEnd(s); }));
  EXPECT_EQ(Sent(), ClosingBanner() + PauseAfterBanner());
}

TEST_F(SessionEnd, F10DuringTheBannerStartsItOver) {
  StartRemote();
  line->Type("xx");
  console.Press(term::Extended(term::scan::kF10));
  EXPECT_TRUE(Ends([&] { door::SessionEnd(s); }));
  EXPECT_EQ(stored, 2);
  std::string sent = Sent();
  EXPECT_NE(sent.find("has requested that you "), std::string::npos);
  EXPECT_NE(sent.rfind(ClosingBanner()), std::string::npos);
}

TEST_F(SessionEnd, TrappedErrorsReportLogAndEnd) {
  struct Case {
    int number;
    const char* extra;  // the line sent before the report, or null
  };
  for (Case c : {Case{53, "File not found"}, Case{64, "Bad file name specified"},
                 Case{70, "Permission denied"}, Case{62, nullptr}}) {
    SCOPED_TRACE(c.number);
    Fresh();
    StartRemote();
    line->Type("x");
    s.ErrorLocation = 0;
    EXPECT_EQ(door::RunSession(s, [&] { throw machine::FileError(c.number, "boom"); }), 0);
    std::string report = std::string(c.extra ? std::string(c.extra) + "\r\n" : "") + "Error  " +
                         std::to_string(c.number) + " in line  0\r\n\r\n";
    EXPECT_EQ(Sent(), report + ClosingBanner() + PauseAfterBanner());
    EXPECT_EQ(ReadFile("VORREL.ERR"), "Vorrel! ERROR " + std::to_string(c.number) +
                                          " at line 0 on 06-14-1991 at 12:00:00\r\n");
    EXPECT_EQ(stored, 1);
  }
}

TEST_F(SessionEnd, TheLocalReportIsWhiteOnGreenAndTheLogGrows) {
  StartRemote();
  line->Type("x");
  WriteFile("VORREL.ERR", "earlier line\r\n");
  s.ErrorLocation = door::where::kDisplayFiles;
  // Caught before the banner scrolls the report away.
  s.StorePlayer = [&] {
    EXPECT_TRUE(ScreenHas("File not found"));
    EXPECT_TRUE(ScreenHas("Error  53 IN LINE  500"));
    for (int row = 1; row <= 23; ++row) {
      if (ScreenText(row, 1, 5) == "Error") {
        EXPECT_EQ(screen.At(row, 1).attr, (term::Attribute{15, 2, false}));
      }
    }
  };
  door::RunSession(s, [&] { throw machine::FileError(53, "INSTR.VRL"); });
  EXPECT_EQ(ReadFile("VORREL.ERR"),
            "earlier line\r\nVorrel! ERROR 53 at line 500 on 06-14-1991 at 12:00:00\r\n");
}

TEST_F(SessionEnd, AFailureInsideTheTrapsEndLogsAndLeavesWithoutALoop) {
  StartRemote();
  int attempts = 0;
  s.StorePlayer = [&] {
    ++attempts;
    throw machine::FileError(61, "disk full", door::where::kPlayerFile);
  };
  EXPECT_EQ(door::RunSession(s, [&] { door::SessionEnd(s); }), 0);
  EXPECT_EQ(attempts, 2);  // the quit's own end, then the trap's
  EXPECT_EQ(ReadFile("VORREL.ERR"),
            "Vorrel! ERROR 61 at line 200 on 06-14-1991 at 12:00:00\r\n"
            "Vorrel! ERROR 61 at line 200 on 06-14-1991 at 12:00:00\r\n");
  EXPECT_TRUE(line->dtr_raised);
}

TEST_F(SessionEnd, AnErrorBeforeThePortIsOpenIsReportedLocallyAndDoesNotHang) {
  console.headless = true;  // as under a BBS: nobody to press a key at the banner's pause
  s.ErrorLocation = door::where::kConfigFile;
  EXPECT_EQ(door::RunSession(s, [&] { door::StartSession(s, {.Argument = "missing.cfg"}); }), 0);
  EXPECT_EQ(ReadFile("VORREL.ERR").substr(0, 32), "Vorrel! ERROR 53 at line 110 on ");
  EXPECT_TRUE(ScreenHas("Closing the Vorrel! DOOR . . . Are we having fun YET?"));
}

}  // namespace
}  // namespace door_test
