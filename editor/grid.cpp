// Drawing the grid, its rooms, the status line and the cursor, and the two
// kinds of cursor move.
#include "editor/grid.h"

#include <string>

#include "machine/basic_text.h"

namespace editor {
namespace {

constexpr int kGridWidth = 2 * mazefile::kGridColumns + 1;  // 79: column 80 stays empty

Side SideOf(uint8_t scan_code) {
  switch (scan_code) {
    case term::scan::kUp:
      return Side::North;
    case term::scan::kDown:
      return Side::South;
    case term::scan::kRight:
      return Side::East;
    default:
      return Side::West;
  }
}

void WallLine(term::Screen& s) {
  for (int c = 1; c <= kGridWidth; ++c) s.PutGlyph(kBlock);
}

}  // namespace

ScreenPos WallCell(GridPos p, Side side) {
  switch (side) {
    case Side::North:
      return ScreenPos{p.ScreenRow() - 1, p.ScreenColumn()};
    case Side::South:
      return ScreenPos{p.ScreenRow() + 1, p.ScreenColumn()};
    case Side::East:
      return ScreenPos{p.ScreenRow(), p.ScreenColumn() + 1};
    case Side::West:
      break;
  }
  return ScreenPos{p.ScreenRow(), p.ScreenColumn() - 1};
}

void DrawEmptyGrid(Editor& e) {
  term::Screen& s = e.screen;
  s.Clear();
  s.SetColour(kWallColour);
  for (int row = 1; row <= mazefile::kGridRows; ++row) {
    WallLine(s);
    s.NewLine();
    for (int c = 1; c <= kGridWidth; ++c) s.PutGlyph(c % 2 == 1 ? kBlock : ' ');
    s.NewLine();
  }
  WallLine(s);
}

void DrawRoom(Editor& e, GridPos p) {
  const int colour = e.ChoiceAt(p);
  e.screen.MoveTo(p.ScreenRow(), p.ScreenColumn());
  e.screen.SetColour(colour == 0 ? kBrightWhite : colour);
  e.screen.PutGlyph(static_cast<uint8_t>(e.MarkerAt(p)));
}

void SetMarker(Editor& e, GridPos p, char m) {
  char& old = e.MarkerAt(p);
  if (old == 'S' && m != 'S' && e.rooms.StartRoom == p.Room()) e.rooms.StartRoom = 0;
  if (old == 'E' && m != 'E' && e.rooms.EndRoom == p.Room()) e.rooms.EndRoom = 0;
  old = m;
}

void DrawStatusLine(Editor& e) {
  term::Screen& s = e.screen;
  s.SetColour(kStatusColour);
  s.MoveTo(kStatusRow, 1);
  // The blank after the number covers the last digit of a longer one.
  s.Print("Room:" + machine::NumberText(e.cursor.Room()) + " ");
  s.MoveTo(kStatusRow, 20);
  s.Print(e.write_on ? "Write is On " : "Write is Off");
  s.MoveTo(kStatusRow, 40);
  s.Print(e.pen_up ? "Pen is Up  " : "Pen is Down");
  s.MoveTo(kStatusRow, 60);
  s.Print("Alt-H for Help");
}

void DrawCursor(Editor& e) {
  term::Screen& s = e.screen;
  s.MoveTo(e.cursor.ScreenRow(), e.cursor.ScreenColumn());
  s.SetColour(kCursorColour);
  s.ShowCursor(false);
  s.PutGlyph(kFace);
}

std::optional<GridPos> ArrowTarget(GridPos from, term::Key key) {
  if (!key.extended) return std::nullopt;
  GridPos to = from;
  switch (key.code) {
    case term::scan::kUp:
      if (from.row == 1) return std::nullopt;
      --to.row;
      break;
    case term::scan::kDown:
      if (from.row == mazefile::kGridRows) return std::nullopt;
      ++to.row;
      break;
    case term::scan::kLeft:
      if (from.column == 1) return std::nullopt;
      --to.column;
      break;
    case term::scan::kRight:
      if (from.column == mazefile::kGridColumns) return std::nullopt;
      ++to.column;
      break;
    default:
      return std::nullopt;
  }
  return to;
}

bool PenUpMove(Editor& e, term::Key key) {
  const std::optional<GridPos> to = ArrowTarget(e.cursor, key);
  if (!to) return false;
  DrawRoom(e, e.cursor);
  e.cursor = *to;
  return true;
}

bool PenDownMove(Editor& e, term::Key key) {
  const std::optional<GridPos> to = ArrowTarget(e.cursor, key);
  if (!to) return false;
  const ScreenPos wall = WallCell(e.cursor, SideOf(key.code));
  term::Screen& s = e.screen;
  if (e.write_on) {
    DrawRoom(e, e.cursor);
    s.SetColour(kBrightWhite);
    s.MoveTo(wall.Row, wall.Column);
    s.PutGlyph(' ');
  } else {
    s.SetColour(kWallColour);
    s.MoveTo(wall.Row, wall.Column);
    s.PutGlyph(kBlock);
  }
  e.cursor = *to;
  return true;
}

}  // namespace editor
