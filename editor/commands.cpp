// The command keys. Each key is tested against every command in order; no
// two commands share a key, so at most one acts, but a command that leaves
// the grid behind (a hole, a save, a restart) returns at once.
#include "editor/commands.h"

#include "editor/grid.h"
#include "editor/holes.h"
#include "editor/keyboard.h"
#include "editor/load_maze.h"
#include "editor/menus.h"
#include "editor/save_maze.h"

namespace editor {
namespace {

// A letter key, either case; `upper` is an upper-case ASCII letter.
bool IsPlain(term::Key key, unsigned char upper) {
  return !key.extended && (key.code == upper || key.code == upper - 'A' + 'a');
}
bool IsPlainCode(term::Key key, uint8_t code) {
  return !key.extended && key.code == code;
}
bool IsExtended(term::Key key, uint8_t scan_code) {
  return key.extended && key.code == scan_code;
}

// Sets the cursor room's marker and runs the placement menu for it.
void Place(Editor& e, char m, Placement kind) {
  SetMarker(e, e.cursor, m);
  PlacementMenu(e, kind);
}

}  // namespace

Outcome HandleKey(Editor& e, term::Key key) {
  for (;;) {
    e.previous = e.cursor;
    e.screen.MoveTo(e.cursor.ScreenRow(), e.cursor.ScreenColumn());
    e.screen.SetColour(kBrightWhite);
    if (e.pen_up) {
      PenUpMove(e, key);
    } else if (PenDownMove(e, key)) {
      return Outcome::Continue;
    }

    // ALT-L works with the pen up as well: the load dialogue touches no wall.
    if (IsExtended(key, term::scan::kAltL) && LoadDialogue(e)) return Outcome::Continue;
    if (IsPlain(key, 'W')) e.write_on = !e.write_on;
    if (IsPlain(key, 'P')) e.pen_up = !e.pen_up;
    if (IsExtended(key, term::scan::kAltR)) return Outcome::Restart;
    if (IsPlain(key, 'U') || IsPlain(key, 'D')) {
      PlaceHole(e, IsPlain(key, 'U'));
      return Outcome::Continue;
    }
    if (IsPlain(key, 'S') && e.rooms.StartRoom == 0) SetMarker(e, e.cursor, 'S');
    if (IsPlain(key, 'E') && e.rooms.EndRoom == 0) SetMarker(e, e.cursor, 'E');
    if (IsPlain(key, 'M')) Place(e, 'M', Placement::Monster);
    if (IsPlain(key, 'T')) Place(e, 'T', Placement::Treasure);
    if (IsPlainCode(key, '*')) Place(e, '*', Placement::Pitfall);
    if (IsPlainCode(key, ' ')) {
      const char m = e.MarkerAt(e.cursor);
      if (m != 'U' && m != 'D') SetMarker(e, e.cursor, ' ');
    }
    if (IsPlainCode(key, kEnter)) return SaveMaze(e);
    if (IsPlainCode(key, kEscape) && AbortQuestion(e, true)) return Outcome::Quit;
    if (IsExtended(key, term::scan::kAltC)) MazeCheckBox(e);
    if (!IsExtended(key, term::scan::kAltH)) return Outcome::Continue;
    key = CommandList(e);
  }
}

}  // namespace editor
