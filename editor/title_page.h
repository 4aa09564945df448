// The title page the editor opens with (and shows again after ALT-R).
#pragma once

#include "editor/editor.h"

namespace editor {

// Clears the screen and draws the title page with its help paragraph.
void DrawTitlePage(Editor& e);

}  // namespace editor
