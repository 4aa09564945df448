// Loading a stored maze for editing.
#include "editor/load_maze.h"

#include <filesystem>
#include <string>
#include <vector>

#include "editor/grid.h"
#include "editor/keyboard.h"
#include "editor/menus.h"
#include "machine/basic_text.h"
#include "machine/errors.h"

namespace editor {
namespace {

// Blanks at both ends do not count: " q " is still Q.
bool IsQuit(std::string_view answer) {
  return machine::UpperCase(machine::Trim(answer)) == "Q";
}

// A maze number is a whole number and nothing else: "2.5" or "2x" selects
// no maze, so a slip of the finger never opens the wrong one.
int MazeNumberOf(std::string_view answer) {
  return static_cast<int>(machine::ParseDigits(machine::Trim(answer), 5).value_or(0));
}

void Line(term::Screen& s, const std::string& text) {
  s.Print(text);
  s.NewLine();
}

void ShowList(Editor& e, const std::vector<std::string>& names) {
  term::Screen& s = e.screen;
  s.NewLine();
  for (size_t i = 0; i < names.size(); ++i) {
    Line(s, machine::NumberText(static_cast<double>(i + 1)) + " - " + names[i]);
  }
  Line(s,
       machine::NumberText(static_cast<double>(names.size() + 1)) + " - Add another maze to list");
  s.NewLine();
}

void AddName(Editor& e) {
  for (;;) {
    const std::string name = LineInput(e, "What is the name of this maze? (Q)uit (30 Chars Max): ");
    if (IsQuit(name)) return;
    if (name.empty() || name.size() > mazefile::kMazeNameLength) continue;
    mazefile::AppendMazeName(machine::PadRight(machine::UpperCase(name), mazefile::kMazeNameLength),
                             e.dir);
    return;
  }
}

enum class PasswordAnswer { Accepted, Denied, Quit };

PasswordAnswer AskPassword(Editor& e, const std::string& stored) {
  for (;;) {
    const std::string answer =
        machine::UpperCase(LineInput(e, "Enter password for this maze. (Q)uit: "));
    if (answer.size() > mazefile::kPasswordLength) continue;
    // The match comes first, so that a maze whose password is Q can still be
    // opened.
    if (machine::PadRight(answer, mazefile::kPasswordLength) == stored)
      return PasswordAnswer::Accepted;
    return IsQuit(answer) ? PasswordAnswer::Quit : PasswordAnswer::Denied;
  }
}

// The list, the choice and the password until a maze is on the grid (true)
// or the author quits (false, with the grid put back).
bool ChooseAndLoad(Editor& e) {
  term::Screen& s = e.screen;
  for (;;) {
    const std::vector<std::string> names = mazefile::ReadMazeList(e.dir);
    const int count = static_cast<int>(names.size());
    ShowList(e, names);
    const std::string answer = LineInput(e, "What is the # of the maze to load? (Q)uit: ");
    if (IsQuit(answer)) {
      s.CopyFromSpare();
      return false;
    }
    const int n = MazeNumberOf(answer);
    if (n < 1 || n > count + 1) continue;
    if (n == count + 1) {
      AddName(e);
      continue;
    }
    const std::optional<mazefile::StoredMaze> maze = mazefile::ReadMaze(n, e.dir);
    if (!maze) {
      // A name added to the list has no rooms yet: it gets an empty grid,
      // which the next save fills in under its number. A room file that is
      // there but short is left alone for the sysop to look at.
      if (std::filesystem::exists(std::filesystem::path(e.dir) / mazefile::RoomFileNameOf(n))) {
        Line(s, "Maze #" + machine::Digits(n) + " is damaged and cannot be loaded.");
        continue;
      }
      Line(s, "Maze #" + machine::Digits(n) + " has no rooms yet: starting it on an empty grid.");
      ShowAndHold(e, e.hold_ms);
      PutMazeOnGrid(e, n, mazefile::RoomTable{});
      return true;
    }
    switch (AskPassword(e, maze->Password)) {
      case PasswordAnswer::Quit:
        continue;
      case PasswordAnswer::Denied:
        Line(s, "Access Denied!");
        continue;
      case PasswordAnswer::Accepted:
        break;
    }
    Line(s, "Password Accepted.");
    Line(s, "Loading maze #" + machine::Digits(n));
    // The grid clears the screen: the author must see the password taken.
    ShowAndHold(e, e.hold_ms);
    PutMazeOnGrid(e, n, maze->Rooms);
    return true;
  }
}

}  // namespace

bool LoadDialogue(Editor& e) {
  e.screen.CopyToSpare();
  e.screen.Clear();
  try {
    return ChooseAndLoad(e);
  } catch (const machine::FileError& error) {
    FileFailure(e, error.what());
    return false;
  }
}

void PutMazeOnGrid(Editor& e, int number, const mazefile::RoomTable& rooms) {
  term::Screen& s = e.screen;
  e.rooms = rooms;
  e.rooms.Reserved.fill(0);
  e.loaded_maze = number;
  for (auto& row : e.marker) row.fill(' ');
  for (auto& row : e.choice) row.fill(0);
  DrawEmptyGrid(e);

  const mazefile::RoomTable& t = e.rooms;
  auto open = [&s](ScreenPos cell) {
    s.MoveTo(cell.Row, cell.Column);
    s.PutGlyph(' ');
  };
  auto mark = [&](GridPos p, char m, int colour) {
    e.MarkerAt(p) = m;
    s.SetColour(colour);
    s.MoveTo(p.ScreenRow(), p.ScreenColumn());
    s.PutGlyph(static_cast<uint8_t>(m));
  };
  for (int row = 1; row <= mazefile::kGridRows; ++row) {
    for (int column = 1; column <= mazefile::kGridColumns; ++column) {
      const GridPos p{row, column};
      const int r = p.Room();
      // Passages only inside the grid: the frame stays closed whatever the
      // file says.
      s.SetColour(kWallColour);
      if (t.NorthRoom[r] > 0 && row > 1) open(WallCell(p, Side::North));
      if (t.SouthRoom[r] > 0 && row < mazefile::kGridRows) open(WallCell(p, Side::South));
      if (t.EastRoom[r] > 0 && column < mazefile::kGridColumns) open(WallCell(p, Side::East));
      if (t.WestRoom[r] > 0 && column > 1) open(WallCell(p, Side::West));
      // Later markers replace earlier ones: U, D, S, E, then the contents.
      if (t.UpRoom[r] > 0) mark(p, 'U', kBrightWhite);
      if (t.DownRoom[r] > 0) mark(p, 'D', kBrightWhite);
      if (t.StartRoom == r) mark(p, 'S', kBrightWhite);
      if (t.EndRoom == r) mark(p, 'E', kBrightWhite);
      const int contents = t.Contents[r];
      if (contents != 0) {
        e.ChoiceAt(p) = contents < 0 ? -contents : contents;
        mark(p, contents > 5 ? '*' : contents > 0 ? 'M' : 'T', e.ChoiceAt(p));
      }
    }
  }
  e.cursor = e.previous = GridPos{};
  e.write_on = true;
}

}  // namespace editor
