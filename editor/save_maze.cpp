// Saving a maze from the screen.
#include "editor/save_maze.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/grid.h"
#include "editor/keyboard.h"
#include "editor/menus.h"
#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "mazefile/maze_check.h"

namespace editor {
namespace {

// A random source that is never random: it lets the password be checked
// against the key rule without using up a draw of the real source.
class ProbeRandom final : public machine::Random {
 public:
  void Seed(double) override {}
  double Rnd() override { return 0.0; }
};

// Whether every byte of the password still fits in a byte once shifted by
// the smallest key.
bool Storable(const std::string& password) {
  ProbeRandom probe;
  try {
    mazefile::DrawPasswordKey(password, probe);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

bool Open(const term::Screen& s, ScreenPos cell) {
  return s.CharAt(cell.Row, cell.Column) == ' ';
}

std::string AskName(Editor& e) {
  for (;;) {
    std::string name = LineInput(e, "What is the name of this maze? (30 Chars Max): ");
    if (!name.empty() && name.size() <= mazefile::kMazeNameLength) {
      return machine::PadRight(machine::UpperCase(name), mazefile::kMazeNameLength);
    }
    e.screen.Clear();
  }
}

std::string AskPassword(Editor& e) {
  for (;;) {
    std::string answer = LineInput(e, "Enter the password for this maze? (10 Chars Max): ");
    if (answer.empty() || answer.size() > mazefile::kPasswordLength) continue;
    std::string password = machine::PadRight(machine::UpperCase(answer), mazefile::kPasswordLength);
    if (Storable(password)) return password;
    e.screen.Print("That password holds a character that cannot be stored.");
    e.screen.NewLine();
  }
}

// Row 24 emptied, then `text` from its first column.
void StatusText(Editor& e, int colour, std::string_view text) {
  term::Screen& s = e.screen;
  s.SetColour(colour);
  s.MoveTo(kStatusRow, 1);
  s.Print(std::string(75, ' '));
  s.MoveTo(kStatusRow, 1);
  s.Print(text);
}

// Why the maze list or the room file this save would write cannot be
// written now, or nothing when both can.
std::optional<std::string> WhyNotWritable(const Editor& e) {
  try {
    const int number = e.loaded_maze != 0
                           ? e.loaded_maze
                           : static_cast<int>(mazefile::ReadMazeList(e.dir).size()) + 1;
    machine::CheckReplaceable(e.dir + "/" + mazefile::kMazeListName);
    machine::CheckReplaceable(e.dir + "/" + mazefile::RoomFileNameOf(number));
  } catch (const machine::FileError& error) {
    return error.what();
  }
  return std::nullopt;
}

Outcome SaveFailed(Editor& e, const std::string& why) {
  FileFailure(e, "The maze could not be saved: " + why);
  return Outcome::Continue;
}

}  // namespace

mazefile::RoomTable ReadGrid(Editor& e) {
  mazefile::RoomTable t = e.rooms;
  for (int r = 1; r <= mazefile::kRoomCount; ++r) {
    t.NorthRoom[r] = t.SouthRoom[r] = t.EastRoom[r] = t.WestRoom[r] = 0;
    t.Contents[r] = 0;
  }
  int start = 0, end = 0;
  const term::Screen& s = e.screen;
  constexpr int kW = mazefile::kGridColumns;
  for (int row = 1; row <= mazefile::kGridRows; ++row) {
    for (int column = 1; column <= kW; ++column) {
      const GridPos p{row, column};
      const int r = p.Room();
      DrawRoom(e, p);
      switch (s.CharAt(p.ScreenRow(), p.ScreenColumn())) {
        case 'T':
          t.Contents[r] = -e.ChoiceAt(p);
          break;
        case 'M':
        case '*':
          t.Contents[r] = e.ChoiceAt(p);
          break;
        case 'S':
          start = r;
          break;
        case 'E':
          end = r;
          break;
        default:
          break;
      }
      // The frame is never open; should it be, it leads nowhere.
      if (row > 1 && Open(s, WallCell(p, Side::North))) {
        t.NorthRoom[r] = r - kW;
        t.SouthRoom[r - kW] = r;
      }
      if (row < mazefile::kGridRows && Open(s, WallCell(p, Side::South))) {
        t.SouthRoom[r] = r + kW;
        t.NorthRoom[r + kW] = r;
      }
      if (column < kW && Open(s, WallCell(p, Side::East))) {
        t.EastRoom[r] = r + 1;
        t.WestRoom[r + 1] = r;
      }
      if (column > 1 && Open(s, WallCell(p, Side::West))) {
        t.WestRoom[r] = r - 1;
        t.EastRoom[r - 1] = r;
      }
    }
  }
  // With no "S" on the grid the start stays as known: 0 in a new maze, the
  // stored one of a loaded maze unless the author took its "S" away.
  if (start != 0) t.StartRoom = start;
  if (end != 0) t.EndRoom = end;
  return t;
}

void ScanGrid(Editor& e) {
  e.rooms = ReadGrid(e);
}

Outcome SaveMaze(Editor& e) {
  term::Screen& s = e.screen;
  s.CopyToSpare();
  // Before anything is asked: a save that cannot be written would otherwise
  // be found out only after the name and the password were typed.
  if (std::optional<std::string> problem = WhyNotWritable(e)) {
    s.Clear();
    return SaveFailed(e, *problem);
  }
  const mazefile::RoomTable grid = ReadGrid(e);
  if (!mazefile::CheckMaze(grid).Winnable()) {
    StatusText(e, kWarningColour, kGoalWarning);
    ShowAndHold(e, 2 * e.hold_ms);
  }
  StatusText(e, kBrightWhite, "Working... ");
  // Kept for a failed save: the editing goes on as if ENTER had not been
  // pressed (S and E still place a new maze's start and goal).
  const mazefile::RoomTable before = e.rooms;
  e.rooms = grid;
  s.MoveTo(kStatusRow, 13);
  s.Print("Done... ");
  ShowAndHold(e, e.hold_ms);
  s.Clear();

  const std::string name = AskName(e);
  const std::string password = AskPassword(e);
  int number = 0;
  try {
    // A new maze takes its number under the data lock, as the list's next
    // record; another editor's save meanwhile cannot be overwritten.
    number = mazefile::WriteMaze(e.loaded_maze, name, password, e.rooms, e.random, e.dir);
  } catch (const machine::FileError& error) {
    e.rooms = before;
    return SaveFailed(e, error.what());
  } catch (const std::invalid_argument& error) {
    e.rooms = before;
    return SaveFailed(e, error.what());
  }
  s.Print("Saving maze # " + machine::Digits(number));
  s.NewLine();

  if (AbortQuestion(e, false)) return Outcome::Quit;
  // Back to editing: the author has just given the maze its password, so a
  // later save rewrites this maze instead of appending a copy.
  e.loaded_maze = number;
  s.CopyFromSpare();
  return Outcome::Continue;
}

}  // namespace editor
