// Placement menus, the command list and the abort question.
#include "editor/menus.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/grid.h"
#include "editor/keyboard.h"
#include "editor/save_maze.h"
#include "mazefile/maze_check.h"

namespace editor {
namespace {

// Box-drawing characters of the PC character set.
constexpr uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr uint8_t kHorizontal = 196, kVertical = 179;

void Glyphs(term::Screen& s, uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) s.PutGlyph(ch);
}

// One edge of a box `inner` characters wide between its corners.
void Edge(term::Screen& s, int row, int column, int inner, uint8_t left, uint8_t right) {
  s.MoveTo(row, column);
  s.PutGlyph(left);
  Glyphs(s, kHorizontal, inner);
  s.PutGlyph(right);
}

using MenuText = std::array<std::string_view, 7>;

constexpr MenuText kMonsterMenu = {
    "      Monster Selection       ", " 1 - Ogre    (Str=14,Hpts=20) ",
    " 2 - Troll   (Str=15,Hpts=30) ", " 3 - Gremlin (Str=16,Hpts=45) ",
    " 4 - Banshee (Str=21,Hpts=70) ", " 5 - Demon   (Str=25,Hpts=80) ",
    "         Choose one:          ",
};
constexpr MenuText kTreasureMenu = {
    "     Treasure Selection       ", " 1 - Gold Pieces   (Max $500) ",
    " 2 - Magic Axe     (Str = +5) ", " 3 - Magic Sword   (Str = +8) ",
    " 4 - Chain Armor   (Hpts= +5) ", " 5 - Plate Armor   (Hpts= +8) ",
    "         Choose one:          ",
};
constexpr MenuText kPitfallMenu = {
    "      Pitfall Selection       ", "    1 - Random Teleporter     ",
    "    2 - Chest Mimic           ", "    3 - Strength Plaugue      ",
    "    4 - Pit of No-Return      ", "    5 - Hole to No-Where      ",
    "         Choose one:          ",
};

constexpr int kMenuTop = 8, kMenuColumn = 24, kMenuInner = 30;

struct ListRow {
  std::string_view key, description;
};

constexpr std::array<ListRow, 17> kCommandRows = {{
    {" W - ", "Write Passage Toggle    "},
    {" P - ", "Pen Up/Down Toggle      "},
    {" S - ", "Place Start of Maze     "},
    {" E - ", "Place End of Maze       "},
    {" M - ", "Place a Monster         "},
    {" T - ", "Place a Treasure        "},
    {" * - ", "Place a Pitfall         "},
    {" U - ", "Place Hole going UP     "},
    {" D - ", "Place Hole going DOWN   "},
    {" ESC - ", "Quit and Abort Maze   "},
    {" ALT-H - ", "This Command List   "},
    {" ALT-R - ", "Restart Program     "},
    {" ENTER - ", "Quit and Save Maze  "},
    {" SPACEBAR - ", "Empty a Room     "},
    {" ARROW KEYS - ", "Move Cursor    "},
    {" ALT-L - ", "Load/Edit maze      "},
    {" ALT-C - ", "Check the Maze      "},
}};

constexpr int kListColumn = 25, kListInner = 29;

// A row of a box whose middle has its own colours: "│ " text " │".
void BannerRow(term::Screen& s, int row, std::string_view text, int fg, int bg,
               int column = kListColumn) {
  s.MoveTo(row, column);
  s.SetColour(kBrightWhite);
  s.PutGlyph(kVertical);
  s.PutGlyph(' ');
  s.SetColour(fg, bg);
  s.Print(text);
  s.SetColour(kBrightWhite);
  s.PutGlyph(' ');
  s.PutGlyph(kVertical);
}

// The maze check's box: as wide as its longest finding needs, centred on
// the grid, as high as the report.
constexpr int kCheckColumn = 18, kCheckInner = 44;

std::string Centred(std::string_view text, size_t width) {
  const size_t left = (width - text.size()) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(width - left - text.size(), ' ');
}

}  // namespace

void MazeCheckBox(Editor& e) {
  term::Screen& s = e.screen;
  s.CopyToSpare();
  const mazefile::MazeCheck check = mazefile::CheckMaze(ReadGrid(e));
  constexpr size_t kText = kCheckInner - 2;
  const std::vector<std::string> lines = mazefile::CheckReport(check, kText);
  const int height = static_cast<int>(lines.size()) + 6;
  const int top = (23 - height) / 2 + 1;
  s.SetColour(kBrightWhite, 0);
  Edge(s, top, kCheckColumn, kCheckInner, kTopLeft, kTopRight);
  BannerRow(s, top + 1, Centred("Maze Check", kText), 14, 1, kCheckColumn);
  for (int i = 0; i <= static_cast<int>(lines.size()) + 1; ++i) {
    const bool text = i >= 1 && i <= static_cast<int>(lines.size());
    const std::string line = text ? lines[static_cast<size_t>(i - 1)] : "";
    // The verdict first, in green when the maze can be won.
    const int colour = i == 1 ? (check.Winnable() ? 10 : 12) : 14;
    BannerRow(s, top + 2 + i, line + std::string(kText - line.size(), ' '), colour, 0,
              kCheckColumn);
  }
  BannerRow(s, top + height - 2, Centred(" Press any key to continue ", kText), kBrightWhite, 4,
            kCheckColumn);
  Edge(s, top + height - 1, kCheckColumn, kCheckInner, kBottomLeft, kBottomRight);
  WaitKey(e);
  s.CopyFromSpare();
}

void PlacementMenu(Editor& e, Placement kind) {
  term::Screen& s = e.screen;
  s.CopyToSpare();
  s.SetColour(kBrightWhite);
  const MenuText& text = kind == Placement::Monster    ? kMonsterMenu
                         : kind == Placement::Treasure ? kTreasureMenu
                                                       : kPitfallMenu;
  Edge(s, kMenuTop, kMenuColumn, kMenuInner, kTopLeft, kTopRight);
  for (size_t i = 0; i < text.size(); ++i) {
    s.MoveTo(kMenuTop + 1 + static_cast<int>(i), kMenuColumn);
    s.PutGlyph(kVertical);
    s.Print(text[i]);
    s.PutGlyph(kVertical);
  }
  Edge(s, kMenuTop + 8, kMenuColumn, kMenuInner, kBottomLeft, kBottomRight);
  int value = 0;
  while (value < 1 || value > 5) {
    // The wait sits just after "Choose one:"; a refused key shows nothing.
    s.MoveTo(15, 46);
    const term::Key key = WaitKey(e);
    value = !key.extended && key.code >= '0' && key.code <= '9' ? key.code - '0' : 0;
  }
  e.ChoiceAt(e.cursor) = kind == Placement::Pitfall ? 5 + value : value;
  s.CopyFromSpare();
}

term::Key CommandList(Editor& e) {
  term::Screen& s = e.screen;
  s.CopyToSpare();
  s.SetColour(kBrightWhite, 0);
  Edge(s, 3, kListColumn, kListInner, kTopLeft, kTopRight);
  BannerRow(s, 4, "      Command List         ", 14, 1);
  for (size_t i = 0; i < kCommandRows.size(); ++i) {
    s.MoveTo(5 + static_cast<int>(i), kListColumn);
    s.SetColour(kBrightWhite);
    s.PutGlyph(kVertical);
    s.Print(kCommandRows[i].key);
    s.SetColour(14);
    s.Print(kCommandRows[i].description);
    s.SetColour(kBrightWhite);
    s.PutGlyph(kVertical);
  }
  // The box reaches down over the grid's last wall row, which comes back
  // with the rest of the grid when it closes.
  const int foot = 5 + static_cast<int>(kCommandRows.size());
  BannerRow(s, foot, " Press any key to continue ", kBrightWhite, 4);
  Edge(s, foot + 1, kListColumn, kListInner, kBottomLeft, kBottomRight);
  term::Key key = WaitKey(e);
  if (key == term::Plain(kEnter)) key = term::Plain('A');
  s.CopyFromSpare();
  return key;
}

void FileFailure(Editor& e, const std::string& what) {
  term::Screen& s = e.screen;
  s.SetColour(12);
  // Broken between words: a file name and the system's reason are often
  // longer than a row.
  std::string line;
  std::string_view rest = what;
  while (!rest.empty()) {
    const size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.size() + 1 + word.size() >= term::kColumns) {
      s.Print(line);
      s.NewLine();
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  s.Print(line);
  s.NewLine();
  s.SetColour(kBrightWhite);
  s.Print("The maze files were left as they were.");
  s.NewLine();
  s.Print("Press any key to go back to the maze.");
  e.console.Present(s);
  WaitKey(e);
  s.CopyFromSpare();
}

bool AbortQuestion(Editor& e, bool keep_screen) {
  term::Screen& s = e.screen;
  if (keep_screen) {
    s.CopyToSpare();
    s.Clear();
  }
  s.Print("Abort and Exit to DOS? (Y/n) ");
  // An extended key is answered as a whole: it is not N, so it ends the
  // program, and its scan code is not left behind as a key of its own.
  const term::Key key = WaitKey(e);
  const bool no = !key.extended && (key.code == 'N' || key.code == 'n');
  if (!no) return true;
  if (keep_screen) s.CopyFromSpare();
  return false;
}

}  // namespace editor
