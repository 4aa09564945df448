// What one key does in the main loop: the cursor moves and the command
// tests, in their fixed order.
#pragma once

#include "editor/editor.h"
#include "term/key.h"

namespace editor {

// Carries out one key read by the main loop (and the key that closes the
// command list, which counts as pressed anew).
Outcome HandleKey(Editor& e, term::Key key);

}  // namespace editor
