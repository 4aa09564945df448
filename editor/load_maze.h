// The load dialogue (ALT-L): the maze list, adding a name to it, the
// password check, and bringing a stored maze back onto the grid.
#pragma once

#include "editor/editor.h"
#include "mazefile/maze_files.h"

namespace editor {

// True when a maze was put on the grid; false when the author quit, with the
// grid as it was.
bool LoadDialogue(Editor& e);

// Replaces the grid and all editing state with maze `number` held in `rooms`.
void PutMazeOnGrid(Editor& e, int number, const mazefile::RoomTable& rooms);

}  // namespace editor
