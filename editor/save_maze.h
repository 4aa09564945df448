// Saving the maze on the grid (ENTER): the grid is read back from the screen
// into the room tables, a name and a password are asked for, and the maze
// list and the room file are written.
#pragma once

#include "editor/editor.h"

namespace editor {

// Reads the grid on the screen into e.rooms: passages from the wall cells,
// contents, start and end from the room cells. What the grid no longer
// shows is cleared first; the holes (UpRoom, DownRoom) are kept, since the
// grid does not show where they lead.
void ScanGrid(Editor& e);

// The whole save. Quit unless the author answers N to the abort question,
// which brings the grid back for more editing.
Outcome SaveMaze(Editor& e);

}  // namespace editor
