// Saving the maze on the grid (ENTER): the grid is read back from the screen
// into the room tables, a name and a password are asked for, and the maze
// list and the room file are written.
#pragma once

#include "editor/editor.h"

namespace editor {

inline constexpr int kWarningColour = 12;  // light red
inline constexpr const char* kGoalWarning = "The goal cannot be reached from the start!";

// What a save would store, read back from the grid on the screen: passages
// from the wall cells, contents, start and end from the room cells (each
// room is drawn first, which takes the cursor face away). What the grid no
// longer shows is cleared; the holes (UpRoom, DownRoom) are kept, since the
// grid does not show where they lead.
mazefile::RoomTable ReadGrid(Editor& e);
// The same into e.rooms.
void ScanGrid(Editor& e);

// The whole save. Quit unless the author answers N to the abort question,
// which brings the grid back for more editing.
Outcome SaveMaze(Editor& e);

}  // namespace editor
