// The maze grid as the author sees it: 11 by 39 room cells at the even rows
// and columns of the screen, each surrounded by four wall cells, a full
// block (219) for a wall and a blank for an open passage; the status line on
// row 24 and the blinking cursor face.
#pragma once

#include <cstdint>
#include <optional>

#include "editor/editor.h"
#include "term/key.h"
#include "term/screen_pos.h"

namespace editor {

inline constexpr uint8_t kBlock = 219;
inline constexpr uint8_t kFace = 2;
inline constexpr int kWallColour = 1;
inline constexpr int kStatusColour = 2;
inline constexpr int kCursorColour = 31;
inline constexpr int kBrightWhite = 15;
inline constexpr int kStatusRow = 24;

// The four wall cells around a room.
enum class Side { North, South, East, West };

using term::ScreenPos;
ScreenPos WallCell(GridPos p, Side side);
inline ScreenPos RoomCell(GridPos p) {
  return ScreenPos{p.ScreenRow(), p.ScreenColumn()};
}

// Clears the screen and draws the grid with every passage closed.
void DrawEmptyGrid(Editor& e);

// Draws a room's marker in its choice number's colour (bright white for 0).
void DrawRoom(Editor& e, GridPos p);

// Sets a room's marker, the one place that does: replacing the "S" (or "E")
// of the start (or end) room that a loaded maze brought also forgets that
// room, so the author can place the start elsewhere and the save stores what
// the grid shows.
void SetMarker(Editor& e, GridPos p, char m);

// Row 24: room number, Write and Pen.
void DrawStatusLine(Editor& e);

// The blinking face in the cursor room, with the text cursor hidden.
void DrawCursor(Editor& e);

// The room an arrow key leads to, when it is an arrow key and the room is
// inside the grid.
std::optional<GridPos> ArrowTarget(GridPos from, term::Key key);

// Moves the cursor for an arrow key without touching any wall; the room left
// is drawn again. Returns whether the cursor moved.
bool PenUpMove(Editor& e, term::Key key);

// Moves the cursor for an arrow key, carving the passage crossed open (Write
// On) or walling it up (Write Off). Returns whether the cursor moved.
bool PenDownMove(Editor& e, term::Key key);

}  // namespace editor
