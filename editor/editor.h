// One run of roomwright: the editing state of the maze on the grid and the
// platform pieces the editor talks to. Passed explicitly; nothing is global.
//
// The open or closed state of every passage is not kept here: it lives only
// in the wall cells of the grid drawn on the Screen, which a save reads back.
#pragma once

#include <array>
#include <string>

#include "machine/clock.h"
#include "machine/random.h"
#include "mazefile/maze_files.h"
#include "term/console.h"
#include "term/screen.h"

namespace editor {

// A room's place on the grid: row 1..11 from the top, column 1..39 from the left.
struct GridPos {
  int row = 1;
  int column = 1;
  bool operator==(const GridPos&) const = default;

  int Room() const { return mazefile::RoomNumber(row, column); }
  // Where the room's own cell is on the screen.
  int ScreenRow() const { return 2 * row; }
  int ScreenColumn() const { return 2 * column; }
};

inline GridPos PosOfRoom(int room) {
  return GridPos{(room - 1) / mazefile::kGridColumns + 1, (room - 1) % mazefile::kGridColumns + 1};
}

// What a command leaves the editor to do next.
enum class Outcome {
  Continue,  // back to the main loop
  Restart,   // ALT-R: everything is dropped and the title page comes again
  Quit,      // the program ends (after a save or a confirmed abort)
};

// Thrown by a key wait once the author's terminal has hung up: no key can
// come, so the run ends instead of waiting for ever.
struct TerminalGone {};

// A running hole command: the room where U or D was pressed.
struct HoleState {
  int source_room = 0;
  bool up = false;    // U is running
  bool down = false;  // D is running
};

struct Editor {
  Editor(term::Screen& screen, term::Console& console, machine::Clock& clock,
         machine::Random& random, std::string data_dir)
      : screen(screen), console(console), clock(clock), random(random), dir(std::move(data_dir)) {}

  term::Screen& screen;
  term::Console& console;
  machine::Clock& clock;
  machine::Random& random;
  std::string dir;  // where MAZES.DAT and the room files are

  GridPos cursor;
  GridPos previous;  // the room the cursor was on when the last key was read
  bool write_on = true;
  bool pen_up = false;

  // Per room, indexed [row][column] from 1: the character drawn in its cell
  // and the choice number, which is also the marker's colour.
  std::array<std::array<char, mazefile::kGridColumns + 1>, mazefile::kGridRows + 1> marker{};
  std::array<std::array<int, mazefile::kGridColumns + 1>, mazefile::kGridRows + 1> choice{};

  // North, south, east, west, up, down and contents per room, with StartRoom
  // and EndRoom; Reserved stays 0.
  mazefile::RoomTable rooms;
  int loaded_maze = 0;  // the maze whose password was accepted, 0 for none
  HoleState hole;

  // How long a dialogue's text stays on the terminal before the next step
  // clears it (a warning twice as long), in milliseconds.
  int hold_ms = 1000;

  char& MarkerAt(GridPos p) { return marker[p.row][p.column]; }
  int& ChoiceAt(GridPos p) { return choice[p.row][p.column]; }

  // Back to the state of a fresh start (also ALT-R).
  void Reset();
};

// The whole run: title page, grid and main loop, again after every ALT-R,
// until a save or a confirmed abort ends it. File errors leave as
// machine::FileError.
void Run(Editor& e);

// The main loop until a command ends or restarts the editor.
Outcome MainLoop(Editor& e);

}  // namespace editor
