// The 80x25 text screen model: a grid of cells, each a CP437 byte with a PC
// text attribute, a cursor, a scrolling window and one spare page.
//
// The screen model is the truth for both programs. The door mirrors the
// caller's view here and the console only shows it; the editor keeps its maze
// in it and reads it back cell by cell, so read-back returns exactly what was
// written.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace term {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// A PC text attribute: foreground 0..15, blink, background 0..7.
struct Attribute {
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool blink = false;
  bool operator==(const Attribute&) const = default;
};

// The colour number ANSI (and curses) give the PC colour `pc` (its low
// three bits; the bright bit is the caller's): the PC counts blue, green,
// cyan, red, ..., ANSI red, green, yellow, blue, ..., the two orders
// swapping bits 0 and 2. The same swap takes an ANSI number back.
inline constexpr int AnsiColour(int pc) {
  constexpr int kSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSwapped[pc & 7];
}
inline constexpr int PcColour(int ansi) {
  return AnsiColour(ansi);
}

struct Cell {
  uint8_t ch = ' ';
  Attribute attr;
  bool operator==(const Cell&) const = default;
};

using CellRow = std::array<Cell, kColumns>;
using CellGrid = std::array<CellRow, kRows>;

// A blank screen, white on black: screens start as a copy of it, one block
// copy rather than a store for every cell.
inline constexpr CellGrid kBlankGrid{};

// Two rows hold the same cells. A cell is four bytes with no padding, so
// its bytes are its value and a row compares as one block: this runs for
// every row each time a screen is sent on.
inline bool SameCells(const CellRow& a, const CellRow& b) {
  static_assert(sizeof(Cell) == 4 && std::has_unique_object_representations_v<Cell>);
  return std::memcmp(a.data(), b.data(), sizeof(CellRow)) == 0;
}

class Screen {
 public:
  Screen() = default;

  // Colour as the PC sets it: foreground 0..31 (16 and above blink), background 0..7.
  void SetColour(int foreground, int background = 0);
  void SetAttribute(Attribute a) { attr_ = a; }
  Attribute CurrentAttribute() const { return attr_; }

  // Rows top..bottom (1-based, inclusive) scroll; writing may still go anywhere.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // 1-based cursor. Positions are clamped to the screen.
  void MoveTo(int row, int column);
  int Row() const { return row_; }
  int Column() const { return column_; }
  void ShowCursor(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }

  // Writes one glyph at the cursor in the current attribute and advances;
  // past column 80 it wraps to the next line, past the window's bottom row it
  // scrolls the window. Every byte is a glyph here (code 2 is the face).
  void PutGlyph(uint8_t ch);

  // Prints text the way the caller's terminal shows it: CR goes back to
  // column 1 of the same row, LF starts a new line, 7 rings the bell, 8 and 29 move left, 28 right,
  // 30 up, 31 down; every other byte is a glyph.
  void Print(std::string_view text);
  void NewLine();

  // Clears the whole screen (cursor home) or the window rows only (cursor to
  // the window's top-left), in the current attribute.
  void Clear();
  void ClearWindow();
  // Clears from the cursor to the end of its row.
  void ClearToEndOfRow();
  // Scrolls the window up by one row.
  void ScrollWindow();

  const Cell& At(int row, int column) const;
  // A whole row (1-based, 1..kRows), for readers that walk every cell.
  const CellRow& Line(int row) const { return grid_[row - 1]; }
  uint8_t CharAt(int row, int column) const { return At(row, column).ch; }
  // Writes one cell, or cells first..last of a row, without moving the
  // cursor (used by the interpreter's erase).
  void SetCell(int row, int column, Cell c) { SetCells(row, column, column, c); }
  void SetCells(int row, int first, int last, Cell c);
  // Writes `cells` along a row from `column` on, cut at the row's end,
  // without moving the cursor.
  void WriteCells(int row, int column, std::span<const Cell> cells);

  // One spare page: the whole screen with cursor and colour.
  void CopyToSpare();
  void CopyFromSpare();

  // Rises on every change, so the console knows when to draw.
  uint64_t Version() const { return version_; }
  // The version at which a row's cells last changed (1-based, 1..kRows): a
  // reader that has seen a row at this version need not look at it again.
  uint64_t RowVersion(int row) const { return row_version_[row - 1]; }
  // Rings counted since the start; the console beeps when it rises.
  uint64_t Bells() const { return bells_; }
  // Times the window scrolled since the start: a copy of the screen
  // elsewhere can scroll as many times rather than be written afresh.
  uint64_t Scrolls() const { return scrolls_; }

  // The screen as text, one line per row, glyphs as CP437 bytes (for tests).
  std::string Dump() const;

 private:
  using Grid = CellGrid;
  struct Page {
    Grid grid;
    int row, column, top, bottom;
    Attribute attr;
    bool cursor_visible;
  };
  // A change to rows first..last: the version rises and the rows take it.
  void Changed(int first, int last);

  Grid grid_ = kBlankGrid;
  int row_ = 1, column_ = 1;
  int top_ = 1, bottom_ = kRows;
  Attribute attr_;
  bool cursor_visible_ = true;
  Page spare_{kBlankGrid, 1, 1, 1, kRows, Attribute{}, true};
  uint64_t version_ = 0;
  std::array<uint64_t, kRows> row_version_{};
  uint64_t bells_ = 0;
  uint64_t scrolls_ = 0;
};

}  // namespace term
