// The ANSI interpreter against a table of byte strings and the cells,
// colours and cursor they must leave on the screen.
#include "term/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

// What one screen cell must hold after the input has been fed. Rows and columns count from 1, and
// an entry with only a position and a character, such as {5, 10, 'X'}, leaves the colours out of
// the test.
struct CellCheck {
  int row, column;
  char ch;
  int foreground = -1;  // -1: not checked
  // Looked at only when `foreground` is given. An entry that names a foreground must therefore
  // name the background too, or the cell's background is compared with this -1.
  int background = -1;
  // Compared together with the colours, so a coloured entry that leaves it out also claims that
  // the cell does not blink.
  bool blink = false;
};

// One table entry. The input goes into a fresh screen and interpreter in a single Feed, so no case
// depends on the one before it.
struct Case {
  const char* name;
  std::string input;
  std::vector<CellCheck> cells;
  // The column may be 81: after a glyph in column 80 the cursor rests past the edge and wraps only
  // when the next glyph comes. TabStopsAtLastColumn ends that way, while WrapAfterColumn80 prints
  // one glyph more and ends at row 2, column 2.
  int row, column;  // the cursor afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Case`. Without it a failing parameter would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class AnsiTable : public ::testing::TestWithParam<Case> {};

TEST_P(AnsiTable, LeavesCellsAndCursor) {
  const Case& c = GetParam();
  Screen screen;
  AnsiInterpreter ansi(screen);
  ansi.Feed(c.input);
  for (const CellCheck& want : c.cells) {
    const Cell& got = screen.At(want.row, want.column);
    // Names the cell in a failure message, since the cells of all cases run through the same
    // EXPECT lines below.
    SCOPED_TRACE("cell " + std::to_string(want.row) + "," + std::to_string(want.column));
    // The cast matters where char is signed: '\xff' would otherwise be promoted to -1 and never
    // equal the byte 255 in the cell.
    EXPECT_EQ(got.ch, static_cast<uint8_t>(want.ch));
    if (want.foreground >= 0) {
      EXPECT_EQ(got.attr.foreground, want.foreground);
      EXPECT_EQ(got.attr.background, want.background);
      EXPECT_EQ(got.attr.blink, want.blink);
    }
  }
  EXPECT_EQ(screen.Row(), c.row);
  EXPECT_EQ(screen.Column(), c.column);
}

const std::string kFilled = "ABCDEFGH\r\nIJKLMNOP\r\nQRSTUVWX";

// ANSI red is 1 but PC red is 4, and bold adds 8. For 1;7;31;44 (bold, reverse, red on blue) the
// colours swap and the intensity stays in front: foreground 1 + 8 = 9, background 4. Erasing to or
// from the cursor includes the cursor's own cell. Literals are split after a hex escape when a hex
// digit follows, because "\x07A" would be read as the single byte 0x7A. The function at the end
// makes test names from `name`, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiTable,
    ::testing::Values(
        Case{"PlainText", "AB", {{1, 1, 'A', 7, 0}, {1, 2, 'B', 7, 0}}, 1, 3},
        // ANSI colour order onto PC colour order.
        Case{"SgrRedIsPcFour", "\x1b[31mR", {{1, 1, 'R', 4, 0}}, 1, 2},
        Case{"SgrBoldYellow", "\x1b[1;33mY", {{1, 1, 'Y', 14, 0}}, 1, 2},
        Case{"SgrBlueOnCyan", "\x1b[34;46mX", {{1, 1, 'X', 1, 3}}, 1, 2},
        Case{"SgrMagentaOnGreen", "\x1b[35;42mX", {{1, 1, 'X', 5, 2}}, 1, 2},
        Case{"SgrBlink", "\x1b[5;37mB", {{1, 1, 'B', 7, 0, true}}, 1, 2},
        Case{"SgrReverse", "\x1b[7mX", {{1, 1, 'X', 0, 7}}, 1, 2},
        Case{"SgrReverseKeepsIntensityInFront", "\x1b[1;7;31;44mX", {{1, 1, 'X', 9, 4}}, 1, 2},
        Case{"SgrResetAfterColour",
             "\x1b[1;5;31;44mA\x1b[0mB",
             {{1, 1, 'A', 12, 1, true}, {1, 2, 'B', 7, 0}},
             1,
             3},
        Case{"SgrMissingParamResets",
             "\x1b[1;32mA\x1b[mB\x1b[;31mC",
             {{1, 1, 'A', 10, 0}, {1, 2, 'B', 7, 0}, {1, 3, 'C', 4, 0}},
             1,
             4},
        Case{"SgrUnknownValuesIgnored", "\x1b[32;4;38;99mX", {{1, 1, 'X', 2, 0}}, 1, 2},
        // Cursor position: missing and zero both mean 1; values clamp to the screen.
        Case{"CupRowColumn", "\x1b[5;10HX", {{5, 10, 'X'}}, 5, 11},
        Case{"HvpRowColumn", "\x1b[5;10fX", {{5, 10, 'X'}}, 5, 11},
        Case{"CupMissingRow", "\x1b[;10HX", {{1, 10, 'X'}}, 1, 11},
        Case{"CupRowOnly", "\x1b[7HX", {{7, 1, 'X'}}, 7, 2},
        Case{"CupZeroes", "\x1b[9;9H\x1b[0;0HX", {{1, 1, 'X'}}, 1, 2},
        Case{"CupClamped", "\x1b[99;999H", {}, 25, 80},
        Case{"CupHugeNumber", "\x1b[99999999999999;3HX", {{25, 3, 'X'}}, 25, 4},
        Case{"CursorUp", "\x1b[10;10H\x1b[3A", {}, 7, 10},
        Case{"CursorUpDefault", "\x1b[10;10H\x1b[A", {}, 9, 10},
        Case{"CursorUpZeroIsOne", "\x1b[10;10H\x1b[0A", {}, 9, 10},
        Case{"CursorUpClamped", "\x1b[10;10H\x1b[99A", {}, 1, 10},
        Case{"CursorDownClamped", "\x1b[10;10H\x1b[99B", {}, 25, 10},
        Case{"CursorForward", "\x1b[10;10H\x1b[5C", {}, 10, 15},
        Case{"CursorForwardClamped", "\x1b[10;10H\x1b[200C", {}, 10, 80},
        Case{"CursorBack", "\x1b[10;10H\x1b[4D", {}, 10, 6},
        Case{"CursorBackClamped", "\x1b[10;10H\x1b[99D", {}, 10, 1},
        // Erase.
        Case{"EraseAllHomes", kFilled + "\x1b[2J", {{1, 1, ' '}, {2, 4, ' '}, {3, 8, ' '}}, 1, 1},
        Case{"EraseToEnd",
             kFilled + "\x1b[2;3H\x1b[J",
             {{1, 8, 'H'}, {2, 2, 'J'}, {2, 3, ' '}, {2, 8, ' '}, {3, 1, ' '}},
             2,
             3},
        Case{"EraseToStart",
             kFilled + "\x1b[2;3H\x1b[1J",
             {{1, 1, ' '}, {1, 8, ' '}, {2, 3, ' '}, {2, 4, 'L'}, {3, 1, 'Q'}},
             2,
             3},
        Case{"EraseLineToEnd",
             kFilled + "\x1b[2;3H\x1b[K",
             {{2, 2, 'J'}, {2, 3, ' '}, {1, 3, 'C'}},
             2,
             3},
        Case{"EraseLineToStart", kFilled + "\x1b[2;3H\x1b[1K", {{2, 3, ' '}, {2, 4, 'L'}}, 2, 3},
        Case{"EraseWholeLine",
             kFilled + "\x1b[2;3H\x1b[2K",
             {{2, 1, ' '}, {2, 8, ' '}, {3, 1, 'Q'}},
             2,
             3},
        Case{"EraseUsesCurrentBackground",
             "AB\x1b[44m\x1b[1;1H\x1b[K",
             {{1, 1, ' ', 7, 1}, {1, 80, ' ', 7, 1}},
             1,
             1},
        Case{"SaveRestore",
             "\x1b[5;6H\x1b[s\x1b[20;20HA\x1b[uB",
             {{20, 20, 'A'}, {5, 6, 'B'}},
             5,
             7},
        // Controls.
        Case{"CarriageReturn", "AB\rC", {{1, 1, 'C'}, {1, 2, 'B'}}, 1, 2},
        Case{"LineFeedKeepsColumn", "AB\nC", {{2, 3, 'C'}}, 2, 4},
        Case{"Backspace", "AB\bC", {{1, 2, 'C'}}, 1, 3},
        Case{"BackspaceAtLeftEdge", "\bA", {{1, 1, 'A'}}, 1, 2},
        Case{"Tab", "A\tB", {{1, 9, 'B'}}, 1, 10},
        Case{"TabStopsAtLastColumn", "\x1b[1;79H\tX", {{1, 80, 'X'}}, 1, 81},
        Case{"WrapAfterColumn80", "\x1b[1;80HAB", {{1, 80, 'A'}, {2, 1, 'B'}}, 2, 2},
        // Everything else is a glyph of the PC character set.
        Case{"C0AndHighBytesAreGlyphs",
             "\x01\x02\x1a\x18\x7f\x80\xdb\xff",
             {{1, 1, '\x01'},
              {1, 3, '\x1a'},
              {1, 4, '\x18'},
              {1, 5, '\x7f'},
              {1, 6, '\x80'},
              {1, 8, '\xff'}},
             1,
             9},
        // Unknown and malformed sequences are swallowed whole.
        Case{"PrivateModeIgnored", "\x1b[?25lA\x1b[>0cB", {{1, 1, 'A'}, {1, 2, 'B'}}, 1, 3},
        Case{"PrivateCupIgnored", "\x1b[?5;5HA", {{1, 1, 'A'}}, 1, 2},
        Case{"UnknownFinalIgnored", "\x1b[1;2;3zA\x1b[5GB", {{1, 1, 'A'}, {1, 2, 'B'}}, 1, 3},
        Case{"IntermediateIgnored", "\x1b[2 qA\x1b[5;5 HB", {{1, 1, 'A'}, {1, 2, 'B'}}, 1, 3},
        Case{"ColonParamIgnored", "\x1b[38:5:1mA", {{1, 1, 'A', 7, 0}}, 1, 2},
        Case{"OscEndedByBel",
             "\x1b]0;title\x07"
             "A",
             {{1, 1, 'A'}},
             1,
             2},
        Case{"OscEndedByStringTerminator", "\x1b]0;ti\xb0tle\x1b\\A", {{1, 1, 'A'}}, 1, 2},
        Case{"DcsSkipped", "\x1bPq#0;2;0;0;0\x1b\\A", {{1, 1, 'A'}}, 1, 2},
        Case{"StrayEscapeDropsNextByte",
             "\x1b"
             "7A\x1b(BB",
             {{1, 1, 'A'}, {1, 2, 'B'}},
             1,
             3},
        Case{"EscapeEscapeBracket", "\x1b\x1b[31mR", {{1, 1, 'R', 4, 0}}, 1, 2},
        Case{"EscapeBeforeGlyphKeepsGlyph",
             "\x1b\xdb"
             "A",
             {{1, 1, '\xdb'}, {1, 2, 'A'}},
             1,
             3},
        Case{"CancelAbortsSequence", "\x1b[31\x18mA", {{1, 1, 'm', 7, 0}, {1, 2, 'A', 7, 0}}, 1, 3},
        Case{"HighByteInsideCsiDropsIt",
             "\x1b[3\xb0"
             "1mA",
             {{1, 1, 'A', 7, 0}},
             1,
             2},
        Case{"ControlInsideCsiActs", "AB\x1b[3\r1mC", {{1, 1, 'C', 4, 0}}, 1, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AnsiInterpreter, SequenceSplitAcrossFeeds) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  // Holds a colour change, a cursor move and a title string ended by two bytes, so the cuts fall
  // inside each kind of sequence, also between the final ESC and its backslash.
  const std::string input = "\x1b[1;31mA\x1b[10;20HB\x1b]0;x\x1b\\C";
  // Every split point of the input must give the same screen as one Feed.
  Screen whole;
  // A temporary will do here, because the outcome stays in `whole`, which outlives it.
  AnsiInterpreter(whole).Feed(input);
  // The range includes 0 and size(), where one of the two Feeds gets an empty string and must
  // change nothing.
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    Screen split;
    AnsiInterpreter a(split);
    a.Feed(input.substr(0, cut));
    a.Feed(input.substr(cut));
    SCOPED_TRACE(cut);
    EXPECT_EQ(split.Dump(), whole.Dump());
    EXPECT_EQ(split.At(10, 20), whole.At(10, 20));
    EXPECT_EQ(split.Row(), whole.Row());
    EXPECT_EQ(split.Column(), whole.Column());
  }
  // Pins the reference itself, since the loop would also pass if both screens were wrong in the
  // same way. Bold red is 4 + 8 = 12, and C directly behind B at column 21 shows that the title
  // string printed nothing and left the cursor alone.
  EXPECT_EQ(whole.At(10, 20).attr.foreground, 12);
  EXPECT_EQ(whole.At(10, 21).ch, 'C');
}

TEST(AnsiInterpreter, LineFeedScrollsOnlyTheWindow) {
  Screen screen;
  screen.SetWindow(1, 23);
  AnsiInterpreter ansi(screen);
  // Cursor positions count from the top of the screen, not of the window, so row 24 can be written
  // although the window ends at 23.
  ansi.Feed("\x1b[1;1Htop\x1b[23;5Hlast\x1b[24;1Hstatus");
  // The line feed comes on the window's bottom row, so rows 1 to 23 move up by one while the
  // cursor keeps row 23 and column 9 for the X.
  ansi.Feed("\x1b[23;9H\nX");
  EXPECT_EQ(screen.CharAt(1, 1), ' ');   // "top" scrolled away
  EXPECT_EQ(screen.CharAt(22, 5), 'l');  // "last" moved up one
  EXPECT_EQ(screen.CharAt(23, 9), 'X');  // the cursor stayed on the bottom row
  EXPECT_EQ(screen.CharAt(24, 1), 's');  // below the window: untouched
  ansi.Feed("\x1b[25;1H\n\nY");          // below the window LF stops at row 25
  EXPECT_EQ(screen.CharAt(24, 1), 's');
  EXPECT_EQ(screen.CharAt(25, 1), 'Y');
}

TEST(AnsiInterpreter, BellRingsWithoutPrinting) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  // BEL is an exception among the control bytes, many of which are drawn as glyphs: it takes no
  // cell, so B lands in column 2, right behind A.
  ansi.Feed(
      "A\x07"
      "B");
  EXPECT_EQ(screen.Bells(), 1u);
  EXPECT_EQ(screen.CharAt(1, 2), 'B');
}

TEST(AnsiInterpreter, FollowsColourSetOnTheScreen) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  ansi.Feed("\x1b[32mA");
  // The door sets the local colour directly (yellow) between pictures; the
  // next picture's colour change builds on that, as the caller's terminal would.
  screen.SetColour(14, 1);
  // B must take yellow on blue as it stands. SGR 31 then replaces the base colour and keeps the
  // intensity, giving 4 + 8 = 12 on background 1. An interpreter that trusted its own memory of
  // the first Feed would print B in green, 2, on black.
  ansi.Feed("B\x1b[31mC");
  EXPECT_EQ(screen.At(1, 2).attr, (Attribute{14, 1, false}));
  EXPECT_EQ(screen.At(1, 3).attr, (Attribute{12, 1, false}));
}

TEST(AnsiInterpreter, ResetDropsHalfReadSequenceAndReverse) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  // Leaves reverse on and a sequence open after the parameter 12. Without the Reset, the "3m" fed
  // next would complete it as 123m and vanish, and A would land in column 1.
  ansi.Feed("\x1b[7m\x1b[12");
  ansi.Reset();
  ansi.Feed("3mA\x1b[31mB");
  EXPECT_EQ(screen.CharAt(1, 1), '3');
  // B is the fourth glyph, after 3, m and A. Reset forgets that the colours are reversed but
  // leaves the screen's 0 on 7 in place, so red goes to the foreground. Had reverse been
  // remembered, it would have gone to the background.
  EXPECT_EQ(screen.At(1, 4).attr,
            (Attribute{4, 7, false}));  // red on the reversed background, not reversed
}

}  // namespace
}  // namespace term
