// The editor's run: start-up, title page, grid and the main loop.
#include "editor/editor.h"

#include "editor/commands.h"
#include "editor/grid.h"
#include "editor/keyboard.h"
#include "editor/title_page.h"

namespace editor {

void Editor::Reset() {
  cursor = previous = GridPos{};
  write_on = true;
  pen_up = false;
  for (auto& row : marker) row.fill(' ');
  for (auto& row : choice) row.fill(0);
  rooms = mazefile::RoomTable{};
  loaded_maze = 0;
  hole = HoleState{};
}

Outcome MainLoop(Editor& e) {
  for (;;) {
    DrawRoom(e, e.previous);
    DrawStatusLine(e);
    DrawCursor(e);
    const std::optional<term::Key> key = e.console.PollKey();
    if (!key) {
      IdleTurn(e);
      continue;
    }
    const Outcome outcome = HandleKey(e, *key);
    if (outcome != Outcome::Continue) return outcome;
  }
}

void Run(Editor& e) {
  for (;;) {
    e.Reset();
    DrawTitlePage(e);
    WaitKey(e);
    DrawEmptyGrid(e);
    if (MainLoop(e) == Outcome::Quit) return;
  }
}

}  // namespace editor
