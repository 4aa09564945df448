// The bytes the caller receives and what the sysop's screen shows for each
// output operation, in colour, plain and local sessions.
#include <gtest/gtest.h>

#include "door_fixture.h"

namespace door_test {
namespace {

using door::Colour;

// The tests share the session s, the caller's line, the sysop's screen and a clock set by hand,
// which come from DoorTest. Sent() hands over only what was sent since the last call, so every
// expectation starts from an empty buffer and a skipped call would spill earlier bytes into the
// next check.
class Terminal : public DoorTest {};

TEST_F(Terminal, SendLineIsTextCrLfInOneWrite) {
  Remote();
  door::SendLine(s, "Hello");
  EXPECT_EQ(Sent(), "Hello\r\n");
  EXPECT_EQ(line->writes, 1);
  EXPECT_EQ(s.caller.LineCount, 1);
  EXPECT_EQ(ScreenText(1, 1, 6), "Hello ");
  EXPECT_EQ(screen.Row(), 2);

  door::SendLine(s, "");  // an empty line still counts
  EXPECT_EQ(Sent(), "\r\n");
  EXPECT_EQ(s.caller.LineCount, 2);

  // A prompt sends no CR LF yet counts as a line. The cursor stays on row 3, so "next" lands
  // behind it there.
  door::SendPrompt(s, "Name? ");
  EXPECT_EQ(Sent(), "Name? ");
  EXPECT_EQ(s.caller.LineCount, 3);
  door::SendLine(s, "next");  // the prompt left nothing behind for the next line
  EXPECT_EQ(Sent(), "next\r\n");

  door::SendBellLine(s);  // the bell is the caller's alone
  EXPECT_EQ(Sent(), "\a\r\n");
  EXPECT_EQ(ScreenText(3, 1, 10), "Name? next");
  EXPECT_EQ(screen.Row(), 5);
}

TEST_F(Terminal, ColoursOnTheWireAndOnTheLocalScreen) {
  struct Case {
    Colour colour;
    const char* sequence;
    // Expected values are PC colour numbers, not ANSI ones: ANSI red 31 is PC 4, and bold adds 8,
    // so LightRed is 12.
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {Colour::Blue, "[0;34;40m", 1, 0, false},
      {Colour::Green, "[0;32;40m", 2, 0, false},
      {Colour::Red, "[0;31;40m", 4, 0, false},
      {Colour::LightRed, "[0;1;31;40m", 12, 0, false},
      {Colour::White, "[0;37;40m", 7, 0, false},
      {Colour::LightGreen, "[0;1;32;40m", 10, 0, false},
      {Colour::LightCyan, "[0;1;36;40m", 11, 0, false},
      {Colour::Yellow, "[0;1;33;40m", 14, 0, false},
      {Colour::Warning, "[0;1;5;33;41m", 14, 0, false},
      {Colour::BrightWhite, "[0;1;37;40m", 15, 0, false},
      {Colour::Reverse, "[0;30;47m", 0, 7, false},
      {Colour::BlinkingWhite, "[0;1;5;37;40m", 15, 0, true},
  };
  Remote();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    // The sequences begin with the reset 0; without it the bold of LightRed would carry over into
    // White.
    door::SendColoured(s, c.colour, "ab");
    EXPECT_EQ(Sent(), kEsc + c.sequence + "ab");
    // The cursor stands just past "ab", so one column back is the cell of the "b".
    term::Attribute a = screen.At(screen.Row(), screen.Column() - 1).attr;
    EXPECT_EQ(a.foreground, c.fg);
    EXPECT_EQ(a.background, c.bg);
    EXPECT_EQ(a.blink, c.blink);
  }
  EXPECT_EQ(s.caller.LineCount, 0);  // fragments are not counted
}

TEST_F(Terminal, ALineCarryingItsOwnColoursIsInterpretedLocally) {
  Remote();
  door::SendLine(s, kEsc + "[0;1;33;40mGold" + kEsc + "[0;37;40m!");
  EXPECT_EQ(Sent(), kEsc + "[0;1;33;40mGold" + kEsc + "[0;37;40m!\r\n");
  EXPECT_EQ(ScreenText(1, 1, 6), "Gold! ");
  EXPECT_EQ(screen.At(1, 1).attr.foreground, 14);
  EXPECT_EQ(screen.At(1, 5).attr.foreground, 7);
}

TEST_F(Terminal, PlainModeSendsNoColourAndKeepsTheLocalColour) {
  Remote(/*colour=*/false);
  // LightRed would leave 12 on 0, so 15 on 2 shows up any change to the local colour.
  screen.SetColour(15, 2);
  door::SendColoured(s, Colour::LightRed, "plain");
  EXPECT_EQ(Sent(), "plain");
  EXPECT_EQ(screen.CurrentAttribute(), (term::Attribute{15, 2, false}));
}

TEST_F(Terminal, SendAtSendsTheCursorPositionInEveryMode) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "plain");
    Remote(colour);
    door::SendAt(s, 20, 1, "here");
    EXPECT_EQ(Sent(), kEsc + "[20;1Hhere");
    EXPECT_EQ(ScreenText(20, 1, 4), "here");
    // The count takes the row just addressed, 20, instead of going up by one.
    EXPECT_EQ(s.caller.LineCount, 20);
  }
}

TEST_F(Terminal, ClearScreenByMode) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string sent;
    bool local_cleared;
  };
  const Case cases[] = {
      {"colour", [&] { door::SetColourMode(s); }, kEsc + "[2J" + kEsc + "[Hx", true},
      {"plain", [&] { door::SetPlainMode(s); }, "\r\n\r\nx", false},
      {"neither", [] {}, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remote();
    // All three settings are emptied before set_up runs, so each case has only the mode it chose
    // itself; otherwise "neither" would keep what Remote() had set.
    s.caller.AnsiMode = false;
    s.caller.LocalColours = false;
    s.caller.ClearSequence.clear();
    c.set_up();
    screen.MoveTo(5, 5);
    screen.Print("old");
    s.caller.LineCount = 9;
    door::ClearScreen(s, "x");
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(s.caller.LineCount, 0);
    // The marker must survive exactly when no local clear is expected. In the "neither" case the x
    // lands in column 8, just behind "old" in columns 5 to 7, and does not disturb it.
    EXPECT_EQ(ScreenText(5, 5, 3) == "old", !c.local_cleared);
  }
}

TEST_F(Terminal, TheTwentyFourthLinePausesForAKey) {
  Remote();
  // The key is typed ahead, so the pause finds it at once. It must still be waiting after 23
  // lines, which proves that no pause came early.
  line->Type("x");
  for (int i = 1; i <= 23; ++i) {
    door::SendLine(s, "line");
    door::SendColoured(s, Colour::Green, "frag");  // fragments between lines don't count
  }
  Sent();
  EXPECT_EQ(line->BytesWaiting(), 1);
  door::SendLine(s, "24th");
  std::string erase;
  // The pause text is 6 + 7 + 14 = 27 characters, and each is wiped by stepping back, writing a
  // blank and stepping back again.
  for (int i = 0; i < 27; ++i) erase += "\b \b";
  EXPECT_EQ(Sent(), "24th\r\n" + kEsc + "[0;1;33;40mPress " + kEsc + "[0;30;47mANY KEY" + kEsc +
                        "[0;1;33;40m to continue: " + erase);
  EXPECT_EQ(line->BytesWaiting(), 0);  // the key was taken, and not echoed
  EXPECT_EQ(s.caller.LineCount, 0);
}

TEST_F(Terminal, APromptAsTheTwentyFourthLineGetsThePauseBehindIt) {
  Remote();
  line->Type("x");
  s.caller.LineCount = 23;
  door::SendPrompt(s, "Your Command: ");
  std::string sent = Sent();
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test.
  EXPECT_EQ(sent.rfind("Your Command: " + kEsc + "[0;1;33;40mPress ", 0), 0u) << sent;
  EXPECT_EQ(s.caller.LineCount, 0);
}

TEST_F(Terminal, MinutesLeftFigureIsRewrittenOnlyWhenItChanges) {
  Remote();
  s.start.TimeAllowance = std::chrono::minutes{6};  // 5 usable minutes
  door::StartClock(s);
  EXPECT_EQ(ScreenText(24, 76, 4), " 5  ");

  // The X sits inside the figure's four columns, 76 to 79, so a rewrite would blank it.
  screen.SetCell(24, 78, term::Cell{'X', {}});
  // After 0.9 seconds the figure is still 5; only the further 0.1 that completes a second brings
  // it to 4.
  clock.Advance(0.9);
  door::SendLine(s, "");
  EXPECT_EQ(ScreenText(24, 76, 4), " 5X ");  // same figure: not rewritten

  clock.Advance(0.1);  // 4 minutes 59 seconds left: whole minutes, rounded down
  int row = screen.Row();
  door::SendLine(s, "");
  EXPECT_EQ(ScreenText(24, 76, 4), " 4  ");
  EXPECT_EQ(screen.At(24, 77).attr, (term::Attribute{15, 2, false}));
  EXPECT_EQ(screen.Row(), row + 1);  // the play area's cursor carried on
  EXPECT_TRUE(screen.CursorVisible());
}

TEST_F(Terminal, MinutesLeftRoundsDownAndShowsMinusSign) {
  Remote();
  s.sysop.ClockRunning = true;
  s.sysop.TimeLimitEnd = FromNow(std::chrono::seconds{119});
  EXPECT_EQ(door::MinutesText(door::MinutesLeft(s)), " 1");
  // Rounding towards zero would show 0 here; rounding down gives -1 as soon as the limit is one
  // second past.
  s.sysop.TimeLimitEnd = FromNow(std::chrono::seconds{-1});
  EXPECT_EQ(door::MinutesText(door::MinutesLeft(s)), "-1");
}

TEST_F(Terminal, LocalSessionWritesOnlyTheLocalScreen) {
  s.start.LocalMode = true;
  door::SetColourMode(s);
  door::SendColoured(s, Colour::Yellow, "local");
  door::SendLine(s, "");
  EXPECT_EQ(ScreenText(1, 1, 5), "local");
  EXPECT_EQ(screen.At(1, 1).attr.foreground, 14);
  EXPECT_GT(console.presents, 0);
}

TEST_F(Terminal, PicturesGoOutUnchangedAndAreDrawnByTheInterpreter) {
  Remote(/*colour=*/false);  // pictures ignore the mode
  // Row 5, column 10, then bold yellow: 6 + 8 = 14. The byte DB must reach the caller as it is,
  // not as UTF-8.
  const std::string picture = kEsc + "[5;10H" + kEsc + "[1;33mAB\xdb";
  door::SendPicture(s, picture, true);
  EXPECT_EQ(Sent(), picture + "\r\n");
  EXPECT_EQ(line->writes, 1);
  EXPECT_EQ(ScreenText(5, 10, 3), "AB\xdb");
  EXPECT_EQ(screen.At(5, 10).attr.foreground, 14);
  EXPECT_EQ(s.caller.LineCount, 0);
}

TEST_F(Terminal, AWriteIntoAHungUpLineIsCarrierLossNotAnError) {
  Remote();
  struct Failing final : machine::CallerLine {
    // The write fails while Carrier() reports false, so SendLine must end the session as a dropped
    // call and not let the FileError through.
    void Write(std::string_view) override { throw machine::FileError(57, "write"); }
    int BytesWaiting() override { return 0; }
    std::optional<uint8_t> ReadByte() override { return std::nullopt; }
    bool Carrier() override { return false; }
    void RaiseDtr() override {}
    void Close() override {}
    int PollFd() const override { return -1; }
  };
  s.line = std::make_unique<Failing>();
  // Replacing s.line destroys the line it held, so the fixture's own pointer must not be used
  // after this.
  line = nullptr;
  EXPECT_TRUE(Ends([&] { door::SendLine(s, "lost"); }));
  EXPECT_TRUE(ScreenHas("Carrier has been Dropped - Returning to MyBBS"));
}

}  // namespace
}  // namespace door_test
