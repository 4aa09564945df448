// The way into a game: the title screen with the maker's monogram, the maze
// list and the maze number prompt (or the resumed maze), the new character,
// and the loading of the maze, its display files and the first view.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "door/error_scope.h"
#include "door/terminal.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "players/players.h"

namespace game {
namespace {

using door::Colour;

constexpr int kMonogramLeft = 27;  // columns 27..53
constexpr int kMonogramWidth = 27;
constexpr int kMonogramRows = 13;  // rows 1..13
constexpr int kStrokeColumn = 40;
constexpr int kStrokeBottom = 21;
// How long the word that the maze was not saved stays on the screen.
constexpr int kNotSavedPauseMs = 2000;

// Column that centres `text` by the title screen's rule, never off the screen.
int Centred(int span, const std::string& text) {
  int column = (span - static_cast<int>(text.size())) / 2;
  return column < 1 ? 1 : column;
}

// The monogram: a V of two slanting strokes that meet on the column of the
// stroke running on below it. Each row of a stroke is a parallelogram (upper
// half, two full blocks, lower half), so the slant runs without steps; the
// last row is the top of the stroke.
std::vector<std::string> MonogramRows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kMonogramRows; ++r) {
    std::vector<bool> top(kMonogramWidth), bottom(kMonogramWidth);
    auto mark = [&](int x, bool upper, bool lower) {
      if (x < 0 || x >= kMonogramWidth) return;
      top[x] = top[x] || upper;
      bottom[x] = bottom[x] || lower;
    };
    int left = r, right = kMonogramWidth - 1 - r;
    if (r == kMonogramRows - 1) {  // the point narrows into the stroke
      rows.push_back(std::string(kStrokeColumn - kMonogramLeft, ' ') + static_cast<char>(219));
      break;
    }
    mark(left, true, false);
    mark(left + 1, true, true);
    mark(left + 2, true, true);
    mark(left + 3, false, true);
    mark(right - 3, false, true);
    mark(right - 2, true, true);
    mark(right - 1, true, true);
    mark(right, true, false);
    std::string row;
    for (int x = 0; x < kMonogramWidth; ++x)
      row.push_back(static_cast<char>(top[x] && bottom[x] ? 219
                                      : top[x]            ? 223
                                      : bottom[x]         ? 220
                                                          : ' '));
    rows.push_back(row);
  }
  return rows;
}

void TitleScreen(Game& g) {
  door::Session& s = g.s;
  door::ClearScreen(s, "");
  if (!s.caller.AnsiMode) {
    // Plain and unset modes clear nothing (CR LF CR LF, or nothing at
    // all), and the title is drawn by position: its rows are erased first,
    // or the start-up's questions would show through it.
    std::string erase = "\x1b[0m";
    for (int row = 1; row <= kStrokeBottom; ++row)
      erase += "\x1b[" + std::to_string(row) + "H\x1b[K";
    door::SendPicture(s, erase, false);
  }
  door::SetColour(s, Colour::Blue);
  std::vector<std::string> rows = MonogramRows();
  for (int r = 0; r < kMonogramRows; ++r) {
    const std::string& row = rows[r];
    // One positioned print per run of blocks: the blanks between are the
    // cleared screen already.
    for (size_t x = 0; x < row.size();) {
      if (row[x] == ' ') {
        ++x;
        continue;
      }
      size_t end = row.find(' ', x);
      if (end == std::string::npos) end = row.size();
      door::SendAt(s, r + 1, kMonogramLeft + static_cast<int>(x), row.substr(x, end - x));
      x = end;
    }
  }
  for (int row = kMonogramRows + 1; row <= kStrokeBottom; ++row)
    door::SendAt(s, row, kStrokeColumn, std::string(1, static_cast<char>(219)));
  door::SetColour(s, Colour::Red);
  door::SendAt(s, 7, 48, "anterro");
  door::SetColour(s, Colour::Green);
  door::SendAt(s, 14, 36, "Presents:");
  door::SetColour(s, Colour::Reverse);
  door::SendAt(s, 15, Centred(80, s.start.ProgramTitle), " " + s.start.ProgramTitle + " ");
  door::SetColour(s, Colour::Green);
  door::SendAt(s, 16, Centred(82, s.start.VersionText), s.start.VersionText);
  door::SetColour(s, Colour::LightRed);
  door::SendAt(s, 18, Centred(82, s.start.BannerLine1), s.start.BannerLine1);
  door::SendAt(s, 19, Centred(82, s.start.BannerLine2), s.start.BannerLine2);
  door::SetColour(s, Colour::White);
  s.random.Seed(s.clock.SecondsSinceMidnight());
  door::SendAt(s, 21, 27, "");
  door::PauseForKey(s);
  door::ClearScreen(s, "");
}

void ShowMazeList(door::Session& s, const std::vector<std::string>& names) {
  door::SendLine(s, "Maze list");
  door::SendLine(s, "");
  for (size_t n = 1; n <= names.size(); ++n)
    door::SendLine(s, machine::NumberText(static_cast<double>(n)) + " - " + names[n - 1]);
  door::SendLine(s, "");
}

// Reads "Maze # to run: " until the answer is a whole number of a listed maze.
int ReadMazeNumber(Game& g) {
  door::Session& s = g.s;
  for (;;) {
    // An answer that filled the field ends without Enter; its line is ended
    // so the next prompt or the loading message starts on a line of its own.
    const std::string answer =
        door::ReadAnswer(s, "Maze # to run: ", {.max = 3, .end_full_line = true});
    double v = machine::Val(machine::UpperCase(answer));
    if (v >= 1 && v <= g.MazeCount && v == std::floor(v)) return static_cast<int>(v);
  }
}

// The end-of-game save of the maze as play left it. SessionEnd asks the
// local sysop first and calls this only on "Y".
void SaveMazeAsLeft(Game& g) {
  if (!g.MazeLoaded) return;
  door::ErrorScope at(g.s, door::where::kRoomFile);
  if (mazefile::SaveMazeState(g.RoomFileName, g.Maze, g.MazeAsLoaded, g.p.Directory)) return;
  // Said where the question stood, and left a moment to be read before the
  // play area comes back.
  // Padded over the whole question and its answer.
  door::SendAt(
      g.s, 23, 1,
      machine::PadRight("The maze was changed in the editor meanwhile; it was not saved.", 68));
  door::Delay(g.s, kNotSavedPauseMs);
}

}  // namespace

void GameEntry(Game& g) {
  door::Session& s = g.s;
  players::PlayerContext& p = g.p;
  const std::string& dir = p.Directory;

  if (p.Me.MazeInPlay != 0) {
    // The re-read brings back every stored value but the two this session
    // has moved in memory only: the count the player checks raised, without
    // which a resumed character would never meet the daily limit, and the
    // place the mailbox check read up to, without which every call would
    // show the same messages again.
    const int plays_today = p.Me.PlaysToday;
    const float last_message_read = p.Me.LastMessageRead;
    const std::optional<players::PlayerRecord> first_read = p.OwnRecordAsStored;
    players::ReadPlayer(s, p, p.RecordNumber);
    p.Me.PlaysToday = plays_today;
    p.Me.LastMessageRead = last_message_read;
    // The two are still measured from the record as first read: what a
    // session of this player on another node counted since is added at the
    // next store, not taken as this session's own.
    if (first_read) {
      p.OwnRecordAsStored->PlaysToday = first_read->PlaysToday;
      p.OwnRecordAsStored->LastPlayDate = first_read->LastPlayDate;
      p.OwnRecordAsStored->LastMessageRead = first_read->LastMessageRead;
    }
    players::ResumeCharacter(p);
  } else {
    players::NewCharacter(s, p);
  }

  TitleScreen(g);

  door::ErrorStep(s, door::where::kMazeList);
  std::vector<std::string> names = mazefile::ReadMazeList(dir);
  g.MazeCount = static_cast<int>(names.size());

  if (p.Me.MazeInPlay != 0 && !mazefile::RoomFileComplete(p.Me.MazeInPlay, dir)) {
    // The maze was removed or emptied since the character entered it: the
    // character cannot go on there and starts afresh in another.
    door::SendLine(s, "Maze #" + machine::Digits(p.Me.MazeInPlay) + " can no longer be loaded.");
    door::SendLine(s, "Please choose another maze.");
    door::SendLine(s, "");
    p.Me.MazeInPlay = 0;
    p.Me.CurrentRoom = 0;
    p.Me.Facing = 0;
    players::NewCharacter(s, p);
  }

  if (p.Me.MazeInPlay != 0) {
    g.MazeNumber = p.Me.MazeInPlay;
  } else {
    for (;;) {
      ShowMazeList(s, names);
      int n = ReadMazeNumber(g);
      if (mazefile::RoomFileComplete(n, dir)) {
        g.MazeNumber = n;
        break;
      }
      door::SendLine(s, "");
      door::SendLine(
          s, "Maze #" + machine::Digits(n) + " has no rooms yet. Please choose another maze.");
      door::SendLine(s, "");
    }
  }

  g.RoomFileName = mazefile::RoomFileNameOf(g.MazeNumber);
  if (p.Me.MazeInPlay == 0) {
    p.StartRoomOfMaze = 0;
    players::NewCharacter(s, p);
    p.Me.MazeInPlay = g.MazeNumber;
    door::ErrorStep(s, door::where::kPlayerFile);
    players::WritePlayer(s, p, p.RecordNumber);
  }

  door::SendPrompt(s, "Loading maze... Please hold");
  door::ErrorStep(s, door::where::kRoomFile);
  mazefile::LoadMaze(
      g.MazeNumber, g.Maze, [&s] { door::SendProgress(s, "."); }, dir);
  g.MazeAsLoaded = g.Maze;
  g.MazeLoaded = true;
  p.StartRoomOfMaze = g.Maze.StartRoom;
  s.SaveMazeState = [&g] { SaveMazeAsLeft(g); };

  ViewSetup(g);
  door::ErrorStep(s, door::where::kGame);
  if (!mazefile::IsStoredRoom(p.Me.CurrentRoom)) p.Me.CurrentRoom = 0;
  if (p.Me.CurrentRoom == 0) p.Me.CurrentRoom = g.Maze.StartRoom;
  CommandLoop(g);
}

}  // namespace game
