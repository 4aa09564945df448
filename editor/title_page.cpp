// The title page: program name, version, credits and the help paragraph.
#include "editor/title_page.h"

#include <array>
#include <string_view>

namespace editor {
namespace {

struct TitleLine {
  int row, column, colour;
  std::string_view text;
};

// Credits are centred on the 80 columns.
constexpr std::string_view kCredit1 = "The maze editor of the Vorrel! door";
constexpr std::string_view kCredit2 = "Carve it, stock it, lock it, and let them play";

constexpr int Centred(std::string_view text) {
  return static_cast<int>(80 - text.size()) / 2 + 1;
}

constexpr std::array<std::string_view, 11> kHelp = {
    "    With this program you will be able to create and edit mazes for use with",
    "VORREL v2.3 to play and enjoy.  This program is easy to use and understand",
    "but if you need any help with it whatsoever, just press ALT-H at the Super",
    "GRENK cursor.  Each maze is hardcoded with a password of your choosing, upon",
    "saving.  This way, no one else will be able to edit or load your maze to map",
    "it.  You will be able to choose from a variety of Monsters, Treasures and",
    "Pitfalls to give the player some kind of a challenge.  I suggest that before",
    "you attempt to save your maze, you make sure you have a (S)tart and an (E)nd",
    "to it, so the VORREL program will be able to tell where to put a user when",
    "they start in a maze, and where to put the goal room so when they have",
    "completed a maze.  Have fun making your mazes, and enjoy yourself!",
};

constexpr int kHelpColour = 14;

}  // namespace

void DrawTitlePage(Editor& e) {
  term::Screen& s = e.screen;
  s.SetWindow(1, term::kRows);
  s.SetColour(7);
  s.Clear();
  const std::array<TitleLine, 4> head = {{
      {1, 33, 9, "Roomwright"},
      {2, 32, 10, "Version  2.3"},
      {3, Centred(kCredit1), 10, kCredit1},
      {4, Centred(kCredit2), 15, kCredit2},
  }};
  for (const TitleLine& line : head) {
    s.SetColour(line.colour);
    s.MoveTo(line.row, line.column);
    s.Print(line.text);
    s.NewLine();
  }
  // Row 5 stays empty; the help paragraph fills rows 6 to 16.
  s.SetColour(kHelpColour);
  for (size_t i = 0; i < kHelp.size(); ++i) {
    s.MoveTo(6 + static_cast<int>(i), 1);
    s.Print(kHelp[i]);
    s.NewLine();
  }
  s.SetColour(7);
  s.MoveTo(18, 25);
  s.Print("Press any key to Continue");
  s.NewLine();
}

}  // namespace editor
