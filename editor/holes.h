// The hole commands U and D: a second cursor picks the room at the other end
// of a hole, and both ends are written into UpRoom and DownRoom at once.
#pragma once

#include "editor/editor.h"

namespace editor {

// U (going_up) or D in the cursor room; the cursor ends on the target room.
void PlaceHole(Editor& e, bool going_up);

}  // namespace editor
