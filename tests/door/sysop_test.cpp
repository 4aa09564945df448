// The time limit and its warning, the status line, and the sysop's hot keys
// (read only from the sysop's keyboard) with their handlers.
#include <gtest/gtest.h>

#include "door_fixture.h"

namespace door_test {
namespace {

using term::Extended;
using term::scan::kAltD;
using term::scan::kF10;
using term::scan::kF7;

// Time moves only through the fake clock, and keys come from the console or the line at set
// moments. The tests then call SendLine, ReadAnswer or PollSysopKeys, since the limit and the hot
// keys take effect inside such calls.
class Sysop : public DoorTest {
 protected:
  // The usual allowance of 35 minutes leaves 34 on the clock. Sent() takes what has gone out so
  // far, so a test sees only its own output.
  void StartRemote(std::chrono::minutes allowance = std::chrono::minutes{35}) {
    Remote();
    s.start.TimeAllowance = allowance;
    door::StartClock(s);
    Sent();
  }
  // Sending a line is what makes the session check the time, so tests call this after moving the
  // clock.
  void Line(const std::string& text = "") { door::SendLine(s, text); }
  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
};

TEST_F(Sysop, StatusLineRowsAndTheBlankLineToTheCaller) {
  Remote();
  // Set up by hand, because StartRemote would throw away the blank line that is checked here.
  s.start.TimeAllowance = std::chrono::minutes{35};
  door::StartClock(s);
  EXPECT_EQ(Sent(), kEsc + "[0;1;33;40m" + std::string(79, ' ') + "\r\n");
  EXPECT_EQ(ScreenText(24, 1, 80),
            " JOE CALLER                 Vorrel!   Version 2.3               (2400)      34  ");
  EXPECT_EQ(ScreenText(25, 1, 80),
            " <ALT-D>=Drop to DOS            <F10>=Return to BBS               <F7>=Chat On  ");
  EXPECT_EQ(screen.At(24, 1).attr, (term::Attribute{15, 2, false}));
  EXPECT_EQ(screen.At(25, 79).attr, (term::Attribute{15, 2, false}));
  // The window stops at row 23, which keeps the status rows from scrolling away, and the cursor is
  // back at the top left after drawing.
  EXPECT_EQ(screen.WindowTop(), 1);
  EXPECT_EQ(screen.WindowBottom(), 23);
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);

  // One second turns 34:00 into 33:59, shown as 33: minutes are rounded down. The status line is
  // refreshed by sending a line.
  clock.Advance(1);
  Line();
  EXPECT_EQ(ScreenText(24, 76, 3), " 33");
}

TEST_F(Sysop, ALongNamePushesTheTitleRightAndNothingWraps) {
  Remote();
  s.PlayerName = std::string(40, 'N');
  s.start.TimeAllowance = std::chrono::minutes{35};
  door::StartClock(s);
  // One blank and 40 letters fill columns 1 to 41, so the title starts after them instead of at
  // its usual column.
  EXPECT_EQ(ScreenText(24, 42, 8), " Vorrel!");
  s.PlayerName = std::string(120, 'M');
  door::DrawStatusLine(s);
  EXPECT_EQ(ScreenText(24, 60, 5), "MMMMM");
  // The speed holds column 65, so a name of 120 letters is cut at column 64 and spills into
  // neither row 25 nor row 23.
  EXPECT_EQ(ScreenText(24, 65, 6), "(2400)");
  EXPECT_EQ(ScreenText(25, 1, 8), " <ALT-D>");
  EXPECT_EQ(ScreenText(23, 1, 3), "   ");
}

TEST_F(Sysop, TheCallerIsSentBackAtThirtyFourMinutes) {
  StartRemote();
  // Exactly at the limit a line still goes through; the session ends one second past it.
  clock.Advance(34 * 60);
  Line("still here");
  Sent();
  clock.Advance(1);
  EXPECT_TRUE(Ends([&] { Line("too late"); }));
  // The line itself is sent first and the time checked afterwards, so the caller still receives
  // "too late".
  EXPECT_EQ(Sent(), "too late\r\nTIME LIMIT EXCEEDED!\r\n");
  EXPECT_TRUE(ScreenHas("TIME LIMIT EXCEEDED!"));
  EXPECT_TRUE(line->dtr_raised);
}

TEST_F(Sysop, AnAllowanceOfNothingEndsAtTheFirstLine) {
  for (std::chrono::seconds allowance : {std::chrono::seconds{0}, std::chrono::seconds{59}}) {
    SCOPED_TRACE(allowance.count());
    Remote();
    s.start.TimeAllowance = allowance;
    // StartClock sends a line of its own, and that is where the session ends: with one minute
    // taken off, 0 and 59 seconds are both already past the limit.
    EXPECT_TRUE(Ends([&] { door::StartClock(s); }));
    EXPECT_TRUE(ScreenHas("TIME LIMIT EXCEEDED!"));
  }
}

TEST_F(Sysop, TheLowTimeWarningComesOnceWithABeep) {
  StartRemote();
  clock.Advance(34 * 60 - 180);  // exactly three minutes left: not yet
  Line("a");
  EXPECT_EQ(Sent(), "a\r\n");
  // 179 seconds are left now, which rounds down to the 2 minutes in the warning. At exactly 180 it
  // stayed silent.
  clock.Advance(1);
  Line("b");
  EXPECT_EQ(Sent(), "b\r\n\a\r** YOU HAVE 2 MINUTES REMAINING!! **\r\n");
  EXPECT_TRUE(ScreenHas("** YOU HAVE 2 MINUTES REMAINING!! **"));
  Line("c");
  EXPECT_EQ(Sent(), "c\r\n");
}

TEST_F(Sysop, ChatLeavesTheTimeAsItWasAndEchoesBothWays) {
  StartRemote();
  clock.Advance(14 * 60);  // 20 minutes left
  // The limit is a point in time, so the chat's 600 seconds must be added to it for this
  // difference to stay at 20 minutes.
  const std::chrono::seconds left = s.sysop.TimeLimitEnd - door::Now(clock);
  console.Press(Extended(kF7));
  line->Type("hi\r");
  console.PressAt(clock.Now() + 300, term::Plain('S'));
  // Escape from the caller's side ends the chat too.
  line->TypeAt(clock.Now() + 600, "\x1b");  // ten minutes of chat
  door::PollSysopKeys(s);
  EXPECT_EQ(s.sysop.TimeLimitEnd - door::Now(clock), left);
  const std::string green = kEsc + "[0;32;40m";
  // The exact match also shows that the hint about ESC, which appears on the sysop's screen, is
  // not sent to the caller.
  EXPECT_EQ(Sent(), "\r\n\r\n" + green + "<Chat Mode Activated>\r\n\r\nhi\r\nS\r\n" + green +
                        "<Chat Mode Deactivated>\r\n\r\n\r\n");
  EXPECT_TRUE(ScreenHas("Sysop, press ESC to exit."));
  // Enter starts a new line on the sysop's screen as the caller's CR LF does.
  int hi = 0;
  // The row depends on how far the window has scrolled, so it is looked up. The blank after "hi"
  // makes sure that nothing follows it on that row.
  for (int row = 1; row <= 23 && hi == 0; ++row) {
    if (ScreenText(row, 1, 3) == "hi ") hi = row;
  }
  ASSERT_NE(hi, 0) << screen.Dump();
  EXPECT_EQ(ScreenText(hi + 1, 1, 2), "S ");
  // The low-time warning is still to come, at three minutes left as ever.
  Sent();
  // 20 minutes less 17:01 leaves 179 seconds, just inside the warning. Had the chat used up time,
  // the limit would already have passed.
  clock.Advance(17 * 60 + 1);
  Line("w");
  EXPECT_EQ(Sent(), "w\r\n\a\r** YOU HAVE 2 MINUTES REMAINING!! **\r\n");
}

TEST_F(Sysop, AChatEndsWhenTheSysopsTerminalGoes) {
  StartRemote();
  console.Press(Extended(kF7));
  line->Type("hi");
  console.gone_at = clock.Now() + 30;
  door::PollSysopKeys(s);
  const std::string sent = Sent();
  EXPECT_LT(sent.find("hi"), sent.find("<Chat Mode Deactivated>")) << sent;
  // Needed beside the order check, which would also pass if the text were missing, as npos is
  // larger than any position.
  EXPECT_NE(sent.find("<Chat Mode Deactivated>"), std::string::npos) << sent;
  EXPECT_TRUE(line->carrier) << "the caller plays on";
}

TEST_F(Sysop, AfterAChatTheWaitingPromptTimesOutInFourMinutes) {
  StartRemote();
  const int64_t t0 = clock.Now();
  console.PressAt(clock.Now() + 10, Extended(kF7));
  line->TypeAt(clock.Now() + 70, "\x1b");
  EXPECT_TRUE(Ends([&] { door::ReadAnswer(s, "? "); }));
  // The idle wait starts afresh when the chat ends: 240 seconds pass and the next one ends the
  // session, at t0 + 311. Counted from the prompt it would have been t0 + 241.
  EXPECT_EQ(clock.Now(), t0 + 70 + 241);  // the chat ended at t0 + 70
  EXPECT_TRUE(ScreenHas("No input in 5 minutes!"));
}

TEST_F(Sysop, AChatDiscardsTheHalfTypedAnswerOfThePromptItCutInto) {
  StartRemote();
  // "ab" is in the answer before F7 arrives at 10 seconds. The chat drops it, so the answer is "c"
  // and not "abc".
  line->Type("ab");
  console.PressAt(clock.Now() + 10, Extended(kF7));
  line->TypeAt(clock.Now() + 20, "\x1b");
  line->TypeAt(clock.Now() + 30, "c\r");
  EXPECT_EQ(door::ReadAnswer(s, "? "), "c");
}

TEST_F(Sysop, F7DuringAChatIsHeldUntilItEnds) {
  StartRemote();
  console.Press(Extended(kF7));
  console.PressAt(clock.Now() + 5, Extended(kF7));
  line->TypeAt(clock.Now() + 10, "\x1b");
  // The second Escape is for the second chat, which the held F7 opens at 10 seconds, within the
  // same PollSysopKeys call.
  line->TypeAt(clock.Now() + 20, "\x1b");
  door::PollSysopKeys(s);
  std::string sent = Sent();
  EXPECT_EQ(Count(sent, "<Chat Mode Activated>"), 2);
  // The first chat closes before the second opens, so they are never nested.
  EXPECT_LT(sent.find("<Chat Mode Deactivated>"), sent.rfind("<Chat Mode Activated>"));
}

TEST_F(Sysop, F7InALocalSessionIsAnOrdinaryIgnoredKey) {
  s.start.LocalMode = true;
  s.sysop.HotKeysOn = true;
  console.Press(Extended(kF7));
  console.Type("y");
  // The ignored F7 does not use up the single character allowed, and "y" completes the answer
  // without Enter.
  EXPECT_EQ(door::ReadAnswer(s, "? ", {.max = 1}), "y");
  EXPECT_FALSE(ScreenHas("Chat Mode"));
}

TEST_F(Sysop, F10StoresThePlayerAndSendsTheCallerBack) {
  StartRemote();
  int stored = 0;
  s.StorePlayer = [&] { ++stored; };
  // The key arrives while the prompt is already waiting, so ReadAnswer has to watch the sysop's
  // keyboard too.
  console.PressAt(clock.Now() + 30, Extended(kF10));
  EXPECT_TRUE(Ends([&] { door::ReadAnswer(s, "Your Command: "); }));
  EXPECT_EQ(stored, 1);
  std::string sent = Sent();
  // On row 20, above the banner, its rest erased; INT((37 - 5) / 2) = 16
  // blanks before "Sysop ".
  EXPECT_NE(sent.find(kEsc + "[20;1H" + kEsc + "[0;1;33;40m" + std::string(16, ' ') + "Sysop " +
                      kEsc + "[0;31;40mhas requested that you " + kEsc + "[0;37;40mreturn " + kEsc +
                      "[0;1;31;40mto " + kEsc + "[0;1;33;40mMyBBS" + kEsc + "[0;1;33;40m . . ." +
                      kEsc + "[K\r\n" + kEsc + "[21;1H"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Closing the "), std::string::npos);
  EXPECT_TRUE(line->dtr_raised);
}

TEST_F(Sysop, F10DuringAChatEndsTheSession) {
  StartRemote();
  int stored = 0;
  s.StorePlayer = [&] { ++stored; };
  console.Press(Extended(kF7));
  // Unlike F7, F10 is not held back until the chat is over.
  console.PressAt(clock.Now() + 5, Extended(kF10));
  EXPECT_TRUE(Ends([&] { door::PollSysopKeys(s); }));
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(ScreenHas("Sysop has requested that you return to MyBBS . . ."));
}

TEST_F(Sysop, AltDRunsTheShellAndComesBack) {
  StartRemote();
  console.Press(Extended(kAltD));
  door::PollSysopKeys(s);
  EXPECT_EQ(shell.runs, 1);
  // The console is handed over for the shell and taken back once; a missing resume would leave the
  // sysop without it.
  EXPECT_EQ(console.suspends, 1);
  EXPECT_EQ(console.resumes, 1);
  const std::string yellow = kEsc + "[0;1;33;40m";
  // The row of 79 blanks between the two messages is the one that also reaches the caller when the
  // clock starts.
  EXPECT_EQ(Sent(), "\r\n\r\n" + yellow + "Sysop has dropped to DOS.  Please wait...\r\n" + yellow +
                        std::string(79, ' ') + "\r\n\r\n" + yellow +
                        "Sysop has returned from DOS, You may now resume...\r\n\r\n");
  EXPECT_EQ(ScreenText(24, 2, 10), "JOE CALLER");  // status line drawn again
}

TEST_F(Sysop, ALongShellVisitDoesNotTimeOutTheWaitingCaller) {
  StartRemote();
  const int64_t t0 = clock.Now();
  console.PressAt(clock.Now() + 10, Extended(kAltD));
  shell.while_running = [&] { clock.Advance(600); };  // ten minutes away
  EXPECT_TRUE(Ends([&] { door::ReadAnswer(s, "? "); }));
  // The shell returns at 10 + 600 = 610 seconds. Without a fresh start of the idle wait, the
  // caller would be timed out on the sysop's return.
  EXPECT_EQ(clock.Now(), t0 + 610 + 241);  // the caller's 240 seconds start at the return
  EXPECT_TRUE(ScreenHas("No input in 5 minutes!"));
}

TEST_F(Sysop, AShellThatCannotStartIsTrapped) {
  StartRemote();
  shell.works = false;
  console.Press(Extended(kAltD));
  // The failure leaves PollSysopKeys as an error, and RunSession logs it, reports it to the caller
  // and still returns 0.
  EXPECT_EQ(door::RunSession(s, [&] { door::PollSysopKeys(s); }), 0);
  EXPECT_NE(ReadFile("VORREL.ERR").find("Vorrel! ERROR 75 at line 700 on "), std::string::npos);
  EXPECT_NE(Sent().find("Error  75 in line  700\r\n"), std::string::npos);
}

TEST_F(Sysop, NothingTheCallerSendsIsAHotKey) {
  StartRemote();
  int stored = 0;
  s.StorePlayer = [&] { ++stored; };
  // F7, F10 and Alt+D as terminals send them, and as PC key codes.
  line->Type(
      "\x1b[18~\x1b[21~\x1b"
      "d\xc4"
      "d" +
      std::string("\0A\0D\0 ", 6) + "\r");
  const std::string answer = door::ReadAnswer(s, "? ");
  EXPECT_EQ(shell.runs, 0);
  EXPECT_EQ(stored, 0);
  // Escape and NUL bytes are dropped and the rest is kept as ordinary text: the NUL pairs leave
  // "A", "D" and a blank. The literal is split because "d" is a hex digit and would otherwise be
  // read as part of \xc4.
  EXPECT_EQ(answer,
            "[18~[21~d\xc4"
            "dAD ");
  EXPECT_EQ(Sent().find("Chat"), std::string::npos);
}

}  // namespace
}  // namespace door_test
