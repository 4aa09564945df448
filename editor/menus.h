// The boxed dialogues drawn over the grid: the three placement menus, the
// command list and the abort question. Each keeps the grid in the spare page
// while it shows and puts it back afterwards.
#pragma once

#include <string>

#include "editor/editor.h"
#include "term/key.h"

namespace editor {

enum class Placement { Monster, Treasure, Pitfall };

// Asks which monster, treasure or pitfall goes into the cursor room and
// stores its choice number; it cannot be left without a choice.
void PlacementMenu(Editor& e, Placement kind);

// Shows the command list until a key is pressed and returns that key, to be
// carried out as a command (ENTER becomes the plain key "A", no command).
term::Key CommandList(Editor& e);

// ALT-C: checks the maze on the grid and shows what the check found in a
// box until a key is pressed; the key does nothing more.
void MazeCheckBox(Editor& e);

// "Abort and Exit to DOS? (Y/n) ": true when the program is to end. Only N
// keeps editing, with the screen as it was when `keep_screen` saved it.
bool AbortQuestion(Editor& e, bool keep_screen);

// Says what failed on a file, below whatever the screen shows, and puts the
// grid back from the spare page once a key is pressed: the passages live
// only on the screen, and the author must be able to make room and try again.
void FileFailure(Editor& e, const std::string& what);

}  // namespace editor
