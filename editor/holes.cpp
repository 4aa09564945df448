// Placing a hole between two rooms.
#include "editor/holes.h"

#include <string>

#include "editor/grid.h"
#include "editor/keyboard.h"

namespace editor {

void PlaceHole(Editor& e, bool going_up) {
  term::Screen& s = e.screen;
  SetMarker(e, e.cursor, going_up ? 'U' : 'D');
  e.hole.up = going_up;
  e.hole.down = !going_up;
  e.hole.source_room = e.cursor.Room();

  s.MoveTo(kStatusRow, 1);
  s.Print(going_up ? "Move to position to move UP to and press RETURN."
                   : "Move to position to move DOWN to and press RETURN.");
  s.NewLine();
  for (;;) {
    // A steady face: the blinking one belongs to the main loop.
    s.MoveTo(e.cursor.ScreenRow(), e.cursor.ScreenColumn());
    s.SetColour(kBrightWhite);
    s.PutGlyph(kFace);
    const term::Key key = WaitKey(e);
    if (key == term::Plain(kEnter)) break;
    PenUpMove(e, key);
  }

  const int source = e.hole.source_room;
  const int target = e.cursor.Room();
  SetMarker(e, e.cursor, going_up ? 'D' : 'U');
  if (going_up) {
    e.rooms.UpRoom[source] = target;
    e.rooms.DownRoom[target] = source;
  } else {
    e.rooms.DownRoom[source] = target;
    e.rooms.UpRoom[target] = source;
  }
  s.MoveTo(kStatusRow, 1);
  s.Print(std::string(50, ' '));
  e.hole = HoleState{};
}

}  // namespace editor
