// Saving a maze from the screen.
#include "editor/save_maze.h"

#include <stdexcept>
#include <string>

#include "editor/grid.h"
#include "editor/keyboard.h"
#include "editor/menus.h"
#include "platform/basic_text.h"

namespace editor {
namespace {

// A random source that is never random: it lets the password be checked
// against the key rule without using up a draw of the real source.
class ProbeRandom final : public platform::Random {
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

bool Open(const platform::Screen& s, ScreenPos cell) {
  return s.CharAt(cell.row, cell.column) == ' ';
}

std::string AskName(Editor& e) {
  for (;;) {
    std::string name = LineInput(e, "What is the name of this maze? (30 Chars Max): ");
    if (!name.empty() && name.size() <= mazefile::kMazeNameLength) {
      return platform::PadRight(platform::UpperCase(name), mazefile::kMazeNameLength);
    }
    e.screen.Clear();
  }
}

std::string AskPassword(Editor& e) {
  for (;;) {
    std::string answer = LineInput(e, "Enter the password for this maze? (10 Chars Max): ");
    if (answer.empty() || answer.size() > mazefile::kPasswordLength) continue;
    std::string password =
        platform::PadRight(platform::UpperCase(answer), mazefile::kPasswordLength);
    if (Storable(password)) return password;
    e.screen.Print("That password holds a character that cannot be stored.");
    e.screen.NewLine();
  }
}

}  // namespace

void ScanGrid(Editor& e) {
  mazefile::RoomTable& t = e.rooms;
  for (int r = 1; r <= mazefile::kRoomCount; ++r) {
    t.NorthRoom[r] = t.SouthRoom[r] = t.EastRoom[r] = t.WestRoom[r] = 0;
    t.Contents[r] = 0;
  }
  int start = 0, end = 0;
  const platform::Screen& s = e.screen;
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
}

Outcome SaveMaze(Editor& e) {
  platform::Screen& s = e.screen;
  s.CopyToSpare();
  s.MoveTo(kStatusRow, 1);
  s.Print(std::string(75, ' '));
  s.MoveTo(kStatusRow, 1);
  s.Print("Working... ");
  ScanGrid(e);
  s.SetColour(kBrightWhite);
  s.MoveTo(kStatusRow, 13);
  s.Print("Done... ");
  s.Clear();

  const std::string name = AskName(e);
  const std::string password = AskPassword(e);
  // A new maze takes its number under the data lock, as the list's next
  // record; another editor's save meanwhile cannot be overwritten.
  const int number = mazefile::WriteMaze(e.loaded_maze, name, password, e.rooms, e.random, e.dir);
  s.Print("Saving maze # " + platform::Digits(number));
  s.NewLine();

  if (AbortQuestion(e, false)) return Outcome::Quit;
  // Back to editing: the author has just given the maze its password, so a
  // later save rewrites this maze instead of appending a copy.
  e.loaded_maze = number;
  s.CopyFromSpare();
  return Outcome::Continue;
}

}  // namespace editor
