// The screen model: window scrolling, wrap, console controls, spare page.
#include "term/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace term {
namespace {

// Each row r of the window starts with the letter 'A' + r - 1.
void LabelRows(Screen& s) {
  // Labels the rows below the window too: row 1 is A, row 23 W, row 24 X and row 25 Y. After a
  // scroll the letter tells which row a line came from.
  for (int r = 1; r <= kRows; ++r) s.SetCell(r, 1, Cell{static_cast<uint8_t>('A' + r - 1), {}});
}

TEST(Screen, NewLineAtWindowBottomScrollsOnlyTheWindow) {
  Screen s;
  s.SetWindow(1, 23);
  LabelRows(s);
  s.MoveTo(23, 5);
  // Unlike the interpreter's line feed, which keeps the column, Print takes "\n" to the start of
  // the next row, so column 5 becomes 1.
  s.Print("\n");
  EXPECT_EQ(s.CharAt(1, 1), 'B');   // row 1 scrolled away
  EXPECT_EQ(s.CharAt(22, 1), 'W');  // row 23 moved up
  EXPECT_EQ(s.CharAt(23, 1), ' ');  // a blank row came in
  EXPECT_EQ(s.CharAt(24, 1), 'X');  // the status rows stay
  EXPECT_EQ(s.CharAt(25, 1), 'Y');
  EXPECT_EQ(s.Row(), 23);
  EXPECT_EQ(s.Column(), 1);
}

TEST(Screen, ScrollFillsWithTheCurrentColour) {
  Screen s;
  s.SetWindow(3, 5);
  s.SetColour(14, 1);
  s.ScrollWindow();
  // Checked in the last column, so that a fill which stops short of the row's end shows up.
  EXPECT_EQ(s.At(5, 80), (Cell{' ', Attribute{14, 1, false}}));
  // Row 6 lies just below the window and must keep its default colours.
  EXPECT_EQ(s.At(6, 1), Cell{});
}

TEST(Screen, FullRowWrapsOnlyWithTheNextGlyph) {
  Screen s;
  s.SetWindow(1, 23);
  LabelRows(s);
  s.MoveTo(23, 1);
  // Exactly 80 glyphs fill the row and leave the cursor resting at column 81. Wrapping at once
  // would scroll a row away for text that merely ends at the right edge.
  s.Print(std::string(80, '*'));
  EXPECT_EQ(s.CharAt(22, 1), 'V');  // no scroll yet
  EXPECT_EQ(s.Row(), 23);
  EXPECT_EQ(s.Column(), 81);
  // The 81st glyph forces the wrap: the stars move up to row 22 and the new glyph opens the blank
  // row 23.
  s.Print("!");
  EXPECT_EQ(s.CharAt(22, 1), '*');
  EXPECT_EQ(s.CharAt(23, 1), '!');
  EXPECT_EQ(s.Column(), 2);
}

TEST(Screen, WritingBelowTheWindowNeverScrollsIt) {
  Screen s;
  s.SetWindow(1, 23);
  LabelRows(s);
  s.MoveTo(25, 79);
  // The a and b fill columns 79 and 80 of the last row. The carriage return then leads from the
  // resting place past the edge back to column 1 of the same row, so c replaces the label Y and
  // nothing wraps.
  s.Print("ab\rc");
  EXPECT_EQ(s.CharAt(1, 1), 'A');
  EXPECT_EQ(s.CharAt(25, 1), 'c');
}

TEST(Screen, PrintControls) {
  struct Case {
    const char* name;
    int row, column;  // start
    std::string text;
    int want_row, want_column;
  } cases[] = {
      {"left", 5, 10, "\x1d\x1d", 5, 8},
      {"backspace", 5, 10, "\b", 5, 9},
      {"left stops at 1", 5, 1, "\x1d", 5, 1},
      {"right", 5, 10, "\x1c", 5, 11},
      {"right stops at 80", 5, 80, "\x1c", 5, 80},
      {"up", 5, 10, "\x1e", 4, 10},
      {"up stops at window top", 3, 10, "\x1e", 3, 10},
      {"down", 5, 10, "\x1f", 6, 10},
      {"down stops at window bottom", 20, 10, "\x1f", 20, 10},
      {"CR stays on the row", 5, 10, "\r", 5, 1},
      {"CR at window bottom does not scroll", 20, 10, "\r", 20, 1},
      {"LF", 5, 10, "\n", 6, 1},
  };
  for (const Case& c : cases) {
    Screen s;
    // The window's edges differ from the screen's, so a cursor that stopped at row 1 or 25 instead
    // of 3 or 20 would be caught.
    s.SetWindow(3, 20);
    s.MoveTo(c.row, c.column);
    s.Print(c.text);
    EXPECT_EQ(s.Row(), c.want_row) << c.name;
    EXPECT_EQ(s.Column(), c.want_column) << c.name;
    EXPECT_EQ(s.CharAt(c.row, c.column), ' ') << c.name << ": a control printed a glyph";
  }
  Screen s;
  s.Print(
      "\x07"
      "A\x02\x1b");
  EXPECT_EQ(s.Bells(), 1u);
  EXPECT_EQ(s.Dump().substr(0, 3), "A\x02\x1b");  // other controls are glyphs
}

TEST(Screen, ColoursAndReadBack) {
  Screen s;
  // Colours from 16 up mean blinking: 31 is 15 + 16, so the cell gets foreground 15 with blink
  // set.
  s.SetColour(31, 7);
  s.PutGlyph(0xDB);
  s.SetColour(99, -3);
  // Glyph 0 must be stored as 0 and not turned into a space, although both look blank.
  s.PutGlyph(0);
  EXPECT_EQ(s.At(1, 1), (Cell{0xDB, Attribute{15, 7, true}}));
  EXPECT_EQ(s.At(1, 2), (Cell{0, Attribute{15, 0, true}}));  // clamped to 31 and 0
}

TEST(Screen, SparePageRestoresEverything) {
  Screen s;
  s.SetWindow(2, 10);
  s.SetColour(12, 1);
  s.MoveTo(7, 33);
  s.Print("maze");
  s.ShowCursor(false);
  const std::string dump = s.Dump();
  // A copy and not a reference, since the screen is overwritten before the comparison. Column 34
  // holds the a of "maze".
  const Cell cell = s.At(7, 34);
  s.CopyToSpare();

  // From here on, the state that the checks below look at is changed, so that they pass only if
  // CopyFromSpare brings it back.
  s.SetWindow(1, 25);
  s.SetColour(2, 0);
  s.Clear();
  s.ShowCursor(true);
  s.Print("dialogue");
  s.CopyFromSpare();

  EXPECT_EQ(s.Dump(), dump);
  EXPECT_EQ(s.At(7, 34), cell);
  EXPECT_EQ(s.Row(), 7);
  // "maze" began in column 33, so its four letters left the cursor at 37.
  EXPECT_EQ(s.Column(), 37);
  EXPECT_EQ(s.WindowTop(), 2);
  EXPECT_EQ(s.WindowBottom(), 10);
  EXPECT_EQ(s.CurrentAttribute(), (Attribute{12, 1, false}));
  EXPECT_FALSE(s.CursorVisible());
}

TEST(Screen, ClearWindowKeepsTheStatusRows) {
  Screen s;
  s.SetWindow(1, 23);
  LabelRows(s);
  s.MoveTo(10, 10);
  s.ClearWindow();
  EXPECT_EQ(s.CharAt(23, 1), ' ');
  EXPECT_EQ(s.CharAt(24, 1), 'X');
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Column(), 1);
  // Clear takes no notice of the window, so the status rows go as well.
  s.Clear();
  EXPECT_EQ(s.CharAt(24, 1), ' ');
}

// Readers that skip rows at an unchanged version (the thin line, the
// attach checks) show stale cells if a change leaves its rows unmarked.
TEST(Screen, EveryChangeMarksExactlyTheRowsItTouches) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must do
    // all their work on the screen they are given.
    void (*change)(Screen&);
    int first, last;  // rows that must be marked; 0, 0 for none
  };
  const Case cases[] = {
      {"glyph", [](Screen& s) { s.MoveTo(7, 80), s.PutGlyph('x'); }, 7, 7},
      {"glyph after a full row", [](Screen& s) { s.MoveTo(7, 80), s.Print("xy"); }, 7, 8},
      {"erase to the row's end", [](Screen& s) { s.MoveTo(9, 3), s.ClearToEndOfRow(); }, 9, 9},
      {"scroll", [](Screen& s) { s.SetWindow(4, 20), s.ScrollWindow(); }, 4, 20},
      {"clear", [](Screen& s) { s.Clear(); }, 1, 25},
      {"clear the window", [](Screen& s) { s.SetWindow(2, 23), s.ClearWindow(); }, 2, 23},
      {"cells",
       [](Screen& s) {
         s.SetCells(12, 5, 9, Cell{'-', {}});
       },
       12, 12},
      {"written cells", [](Screen& s) { s.WriteCells(25, 79, std::vector<Cell>(4)); }, 25, 25},
      {"spare page", [](Screen& s) { s.CopyFromSpare(); }, 1, 25},
      {"cursor and colour", [](Screen& s) { s.MoveTo(3, 3), s.SetColour(4), s.Print("\r\a"); }, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    // Gives the spare-page case a page to bring back. It is done before the versions are noted, so
    // that only the change itself is measured.
    s.CopyToSpare();
    std::array<uint64_t, kRows> before;
    for (int r = 1; r <= kRows; ++r) before[r - 1] = s.RowVersion(r);
    c.change(s);
    for (int r = 1; r <= kRows; ++r) {
      // Checks both directions: a row in the range must have a new version, a row outside it the
      // old one. With 0, 0 no row is in the range, so all of them must be unchanged.
      EXPECT_EQ(s.RowVersion(r) != before[r - 1], r >= c.first && r <= c.last) << "row " << r;
      // A row may not be newer than the screen as a whole, or a reader that looks at Version first
      // could miss its change.
      EXPECT_LE(s.RowVersion(r), s.Version());
    }
  }
}

TEST(Screen, WrittenCellsStopAtTheRowsEnd) {
  Screen s;
  // Three cells written from column 79 of an 80-column row: the third has no place and must be
  // dropped, not wrapped onto row 3.
  const std::vector<Cell> run = {{'a', {1, 2, false}}, {'b', {3, 4, true}}, {'c', {}}};
  // A known position far from the written cells, to show that WriteCells leaves the cursor where
  // it was.
  s.MoveTo(5, 5);
  s.WriteCells(2, 79, run);
  EXPECT_EQ(s.At(2, 79), run[0]);
  EXPECT_EQ(s.At(2, 80), run[1]);
  EXPECT_EQ(s.At(3, 1), Cell{});
  EXPECT_EQ(s.Row(), 5);
  EXPECT_EQ(s.Column(), 5);
}

}  // namespace
}  // namespace term
