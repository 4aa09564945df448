// The 80x25 text screen model.
#include "term/screen.h"

#include <algorithm>
#include <string>

namespace term {

void Screen::SetColour(int foreground, int background) {
  foreground = std::clamp(foreground, 0, 31);
  // Splits the PC's combined number: 30 gives foreground 14 with blink set, and anything above 31
  // has already been clamped to 15 blinking.
  attr_.foreground = static_cast<uint8_t>(foreground & 15);
  attr_.blink = foreground >= 16;
  attr_.background = static_cast<uint8_t>(std::clamp(background, 0, 7));
}

void Screen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  // Uses the already clamped top as its lower limit, so the window has at least one row:
  // SetWindow(10, 5) gives rows 10 to 10.
  bottom_ = std::clamp(bottom, top_, kRows);
}

void Screen::MoveTo(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  ++version_;
}

void Screen::PutGlyph(uint8_t ch) {
  if (column_ > kColumns) {
    NewLine();
  }
  // Field by field: a whole-cell copy becomes a memcpy call under the
  // sanitizers, and this runs for every glyph shown.
  Cell& cell = grid_[row_ - 1][column_ - 1];
  cell.ch = ch;
  cell.attr.foreground = attr_.foreground;
  cell.attr.background = attr_.background;
  cell.attr.blink = attr_.blink;
  ++column_;
  Changed(row_, row_);
  // The cursor may rest one past the last column until the next glyph, so
  // that a full 80-character row does not scroll by itself.
}

void Screen::NewLine() {
  column_ = 1;
  // Scrolls only from exactly the window's bottom row. A cursor below the window moves down
  // without scrolling, and on row 25 it stays there.
  if (row_ == bottom_) {
    ScrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  }
  ++version_;
}

void Screen::Print(std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case 7:
        ++bells_;
        ++version_;
        break;
      case 10:
        NewLine();
        break;
      case 13:  // the caller's terminal goes back to column 1 and stays on the row
        column_ = 1;
        ++version_;
        break;
      case 8:
      case 29:
        // After a full row the column is 81, so one step left lands on column 80, the glyph just
        // written.
        if (column_ > 1) --column_;
        ++version_;
        break;
      case 28:
        if (column_ < kColumns) ++column_;
        ++version_;
        break;
      case 30:
        // The window's edge stops the cursor, and a cursor already above the window stays on its
        // row too.
        if (row_ > top_) --row_;
        ++version_;
        break;
      case 31:
        if (row_ < bottom_) ++row_;
        ++version_;
        break;
      default:
        PutGlyph(c);
    }
  }
}

void Screen::Clear() {
  for (auto& row : grid_) row.fill(Cell{' ', attr_});
  row_ = 1;
  column_ = 1;
  Changed(1, kRows);
}

void Screen::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r) grid_[r - 1].fill(Cell{' ', attr_});
  Changed(top_, bottom_);
  row_ = top_;
  column_ = 1;
}

void Screen::ClearToEndOfRow() {
  // With the cursor resting at column 81 this still clears column 80.
  for (int c = std::min(column_, kColumns); c <= kColumns; ++c)
    grid_[row_ - 1][c - 1] = Cell{' ', attr_};
  Changed(row_, row_);
}

void Screen::ScrollWindow() {
  // Goes from the top down, so each row is copied from the one below before that one is
  // overwritten; grid_[r] is row r + 1 counted from 1.
  for (int r = top_; r < bottom_; ++r) grid_[r - 1] = grid_[r];
  grid_[bottom_ - 1].fill(Cell{' ', attr_});
  ++scrolls_;
  Changed(top_, bottom_);
}

const Cell& Screen::At(int row, int column) const {
  return grid_[std::clamp(row, 1, kRows) - 1][std::clamp(column, 1, kColumns) - 1];
}

void Screen::Changed(int first, int last) {
  // Raised before the rows take it, so a changed row's version is newer than any a reader has
  // seen.
  ++version_;
  for (int r = first; r <= last; ++r) row_version_[r - 1] = version_;
}

void Screen::SetCells(int row, int first, int last, Cell c) {
  row = std::clamp(row, 1, kRows);
  auto& cells = grid_[row - 1];
  first = std::clamp(first, 1, kColumns);
  last = std::clamp(last, 1, kColumns);
  if (first <= last) std::fill(cells.begin() + (first - 1), cells.begin() + last, c);
  Changed(row, row);
}

void Screen::WriteCells(int row, int column, std::span<const Cell> cells) {
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  // Counts the starting column itself: from column 78 at most 3 cells fit.
  const size_t n = std::min(cells.size(), static_cast<size_t>(kColumns - column + 1));
  std::copy_n(cells.begin(), n, grid_[row - 1].begin() + (column - 1));
  Changed(row, row);
}

void Screen::CopyToSpare() {
  spare_ = Page{grid_, row_, column_, top_, bottom_, attr_, cursor_visible_};
}

void Screen::CopyFromSpare() {
  grid_ = spare_.grid;
  row_ = spare_.row;
  column_ = spare_.column;
  top_ = spare_.top;
  bottom_ = spare_.bottom;
  attr_ = spare_.attr;
  cursor_visible_ = spare_.cursor_visible;
  // The version, bell and scroll counts are not part of the page, so they keep rising across a
  // restore; every row is marked because any may differ.
  Changed(1, kRows);
}

std::string Screen::Dump() const {
  std::string out;
  out.reserve(kRows * (kColumns + 1));
  for (const auto& row : grid_) {
    for (const auto& cell : row) out.push_back(static_cast<char>(cell.ch));
    out.push_back('\n');
  }
  return out;
}

}  // namespace term
