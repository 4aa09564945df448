// The room view: the display files read at the start of a game, the frame,
// the first-person picture of the current room chosen by its six-digit room
// code, and the markers and status panel drawn over it each turn.
//
// The view looks through one open passage at most: the room ahead and its own
// passages shape the picture; nothing further is seen.
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "door/error_scope.h"
#include "door/terminal.h"
#include "game/play.h"
#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "term/screen_pos.h"

namespace game {
namespace {

using door::Colour;
using mazefile::Pitfall;

// A display file's lines without their line ends (CR LF or LF). A DOS
// end-of-file mark ends the text.
std::vector<std::string> ReadDisplayLines(Game& g, const std::string& name) {
  std::string path = g.p.Directory + "/" + name;
  std::optional<std::string> text = machine::ReadWholeFile(path);
  if (!text) machine::ThrowErrno(ENOENT, name);
  if (size_t eof = text->find('\x1a'); eof != std::string::npos) text->resize(eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    std::string line =
        text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Fills table[first .. first + count - 1]; a file shorter than `needed`
// lines is an error (reading past its end).
template <size_t N>
void ReadInto(Game& g, const std::string& name, std::array<std::string, N>& table, int first,
              int count, int needed) {
  std::vector<std::string> lines = ReadDisplayLines(g, name);
  if (static_cast<int>(lines.size()) < needed)
    throw machine::FileError(machine::err::kPastEnd, name + ": input past end of file");
  for (int k = 0; k < count; ++k)
    table[first + k] = k < static_cast<int>(lines.size()) ? lines[k] : std::string();
}

// Where the markers land in the room picture (the art leaves these places
// for them).
namespace marker {
using term::ScreenPos;
constexpr ScreenPos kAheadArrow{9, 10}, kRightArrow{6, 18}, kLeftArrow{6, 2};
constexpr ScreenPos kHoleUpHere{2, 7}, kHoleDownHere{9, 7};
constexpr ScreenPos kHoleUpAhead{4, 9}, kHoleDownAhead{7, 9};
constexpr ScreenPos kChestAheadLid{6, 9}, kChestAheadFoot{7, 9};
constexpr ScreenPos kChestHereLid{7, 7}, kChestHereLock{8, 7}, kChestHereFoot{9, 7};
constexpr ScreenPos kEndAhead{5, 9}, kEndHere{5, 8}, kStartAhead{5, 8}, kStartHere{5, 6};
// The message rows the markers clear: 13 to 18, columns 3 to 29.
constexpr int kFirstMessageRow = 13, kLastMessageRow = 18, kMessageColumn = 3, kMessageWidth = 27;
}  // namespace marker

void At(Game& g, term::ScreenPos at, const std::string& text) {
  door::SendAt(g.s, at.Row, at.Column, text);
}

void At(Game& g, int row, int column, const std::string& text) {
  door::SendAt(g.s, row, column, text);
}

std::string Codes(std::initializer_list<int> codes) {
  std::string t;
  for (int c : codes) t.push_back(static_cast<char>(c));
  return t;
}

std::string Repeat(int code, int n) {
  return std::string(n, static_cast<char>(code));
}

// A number on the status panel: no leading blank, one blank behind, so a
// value that became shorter leaves no digit behind.
std::string PanelNumber(double v) {
  return machine::Digits(v) + " ";
}

// The status panel's values and where each lands on the frame (the frame's
// art leaves these places free; see the display files' geometry notes). In
// the order they are sent.
struct PanelValue {
  term::ScreenPos at;
  std::string (*text)(const Game&);
};

std::string Padded6(std::string_view text) {
  return machine::PadRight(text, 6);
}

constexpr PanelValue kPanel[] = {
    {{9, 45}, [](const Game& g) { return g.View.FacingWord; }},
    {{5, 32}, [](const Game& g) { return PanelNumber(g.p.Me.Moves); }},
    {{3, 31}, [](const Game& g) { return PanelNumber(g.p.Me.Strength); }},
    {{3, 41}, [](const Game& g) { return PanelNumber(g.p.Me.Attribute2); }},
    {{3, 51}, [](const Game& g) { return PanelNumber(g.p.Me.Attribute3); }},
    {{4, 31}, [](const Game& g) { return PanelNumber(g.p.Me.Attribute4); }},
    {{4, 41}, [](const Game& g) { return PanelNumber(g.p.Me.Attribute5); }},
    {{5, 47}, [](const Game& g) { return PanelNumber(g.p.Me.Level); }},
    {{7, 47}, [](const Game& g) { return Padded6(machine::Digits(g.p.Me.Gold)); }},
    {{6, 32}, [](const Game& g) { return PanelNumber(g.p.Me.CurrentRoom); }},
    {{6, 47}, [](const Game& g) { return PanelNumber(g.p.Me.HitPoints); }},
    {{7, 32}, [](const Game& g) { return PanelNumber(g.Maze.EndRoom); }},
    {{2, 37}, [](const Game& g) { return PanelNumber(g.p.Me.Points); }},
    {{8, 32}, [](const Game& g) { return Padded6(g.p.Me.WeaponName); }},
    {{8, 47}, [](const Game& g) { return Padded6(g.p.Me.ArmourName); }},
    {{4, 51}, [](const Game& g) { return PanelNumber(g.p.Me.Attribute6); }},
    {{3, 67},
     [](const Game& g) {
       return PanelNumber(static_cast<double>(g.s.sysop.MinutesShown.count()) + 1);
     }},
    {{2, 67}, [](const Game& g) { return PanelNumber(g.p.Me.Kills); }},
    {{4, 67}, [](const Game& g) { return PanelNumber(g.p.PlayerCount()); }},
    {{5, 67},
     [](const Game& g) { return PanelNumber(g.p.HighestMessageNumber - g.p.Me.LastMessageRead); }},
};

void DrawStatusPanel(Game& g) {
  for (const PanelValue& v : kPanel) door::SendAt(g.s, v.at.Row, v.at.Column, v.text(g));
}

// The roster as the player file holds it now, read again only when the
// file has changed since: a turn costs the same at any number of players.
// Who stands where is sorted out afresh after each read.
void ReadRosterAgain(Game& g) {
  door::ErrorScope at(g.s, door::where::kPlayerFile);
  if (players::RefreshPlayerList(g.p.Directory, g.p.Roster, g.p.RosterStamp))
    g.PlayersByRoomMaze = -1;
}

// The monsters and the display files the view draws from.
void LoadViewFiles(Game& g) {
  door::ErrorScope at(g.s, door::where::kDisplayFiles);
  (void)RoomCodes();
  g.MonsterTable[1] = {"The Ogre", 14, 20};
  g.MonsterTable[2] = {"The Troll", 15, 30};
  g.MonsterTable[3] = {"The Gremlin", 17, 45};
  g.MonsterTable[4] = {"The Banshee", 20, 65};
  g.MonsterTable[5] = {"The Demon", 25, 80};
  ReadInto(g, "RMVIEWS.VRL", g.RoomViews, 1, 36, 36);
  ReadInto(g, "MONSTERS.VRL", g.MonsterPictures, 1, 6, 6);
  door::ClearScreen(g.s, "");
  // A stored facing outside 1..4 can only come from a damaged record; it is
  // drawn anew like a new player's.
  if (g.p.Me.Facing < 1 || g.p.Me.Facing > 4) g.p.Me.Facing = g.s.random.Between(4, 1);
  ReadInto(g, "SCR.VRL", g.FrameLines, 1, 23, 0);
  ReadInto(g, "SCR2.VRL", g.FrameLines, 24, 23, 0);
}

}  // namespace

void ViewSetup(Game& g) {
  LoadViewFiles(g);
  DrawFrame(g);
}

void DrawFrame(Game& g) {
  door::ClearScreen(g.s, "");
  int first = g.AltLayout ? 24 : 1;
  // The 23rd line goes without its line break: on the local screen, whose
  // scrolling window ends at row 23, that break would scroll the whole frame
  // up a row, while the caller's taller screen would not.
  for (int k = 0; k < 23; ++k) door::SendPicture(g.s, g.FrameLines[first + k], k < 22);
}

bool StandsWithPlayer(const Game& g, int room, int maze) {
  // Nobody stands in room 0: it is where trapped and fallen characters are
  // kept, and they are not in the maze.
  const players::PlayerRecord& me = g.p.Me;
  return me.CurrentRoom != 0 && me.MazeInPlay != 0 && room == me.CurrentRoom &&
         maze == me.MazeInPlay;
}

namespace {

// The record number of the first other character standing with the
// player's, or 0.
int FindOtherPlayerHere(Game& g) {
  ReadRosterAgain(g);
  const int maze = g.p.Me.MazeInPlay;
  if (g.PlayersByRoomMaze != maze) {
    g.PlayersByRoom.assign(mazefile::kRoomCount + 1, {});
    for (int i = 1; i <= g.p.PlayerCount(); ++i) {
      const players::RosterEntry& e = g.p.Roster[i - 1];
      if (e.MazeInPlay == maze && mazefile::IsStoredRoom(e.CurrentRoom))
        g.PlayersByRoom[e.CurrentRoom].push_back(i);
    }
    g.PlayersByRoomMaze = maze;
  }
  const int room = g.p.Me.CurrentRoom;
  if (!mazefile::IsStoredRoom(room)) return 0;
  for (int i : g.PlayersByRoom[room]) {
    if (i == g.p.RecordNumber || i > g.p.PlayerCount()) continue;
    const players::RosterEntry& e = g.p.Roster[i - 1];
    if (StandsWithPlayer(g, e.CurrentRoom, e.MazeInPlay)) return i;
  }
  return 0;
}

}  // namespace

bool OtherPlayerStillHere(Game& g) {
  ReadRosterAgain(g);
  const int i = g.View.OtherPlayerHere;
  if (i <= 0 || i > g.p.PlayerCount()) return false;
  const players::RosterEntry& e = g.p.Roster[i - 1];
  return StandsWithPlayer(g, e.CurrentRoom, e.MazeInPlay);
}

void RoomView(Game& g) {
  ViewFlags& v = g.View;
  const mazefile::RoomTable& m = g.Maze;
  const Pitfall pitfall = v.PitfallKind;
  v = ViewFlags{};
  v.PitfallKind = pitfall;

  int r = g.p.Me.CurrentRoom;
  const mazefile::Facing f = mazefile::Facing::FromStored(g.p.Me.Facing);
  v.FacingWord = f.Word();
  int ahead = m.Link(r, f);
  int left = m.Link(r, f.Left());
  int right = m.Link(r, f.Right());

  // Other nodes kill off, move and add characters while this one plays: the
  // view goes by the player file as it stands now, not by the roster read
  // earlier in the session.
  v.OtherPlayerHere = FindOtherPlayerHere(g);
  v.CompanyFresh = true;

  v.HoleUpHere = m.Up(r) != 0;
  v.HoleDownHere = m.Down(r) != 0;
  v.Here = m.What(r);
  if (v.Here.Trap != Pitfall::kNone) {
    v.PitfallKind = v.Here.Trap;
    if (v.Here.Trap == Pitfall::kHoleToNowhere) v.HoleDownHere = true;
  }

  int ahead_ahead = m.Link(ahead, f);
  int ahead_left = m.Link(ahead, f.Left());
  int ahead_right = m.Link(ahead, f.Right());
  v.HoleUpAhead = m.Up(ahead) != 0;
  v.HoleDownAhead = m.Down(ahead) != 0;
  v.Ahead = m.What(ahead);
  if (v.Ahead.Trap == Pitfall::kHoleToNowhere) v.HoleDownAhead = true;

  if (ahead == m.EndRoom)
    v.EndAhead = true;
  else if (r == m.EndRoom)
    v.EndHere = true;
  if (ahead == m.StartRoom)
    v.StartAhead = true;
  else if (r == m.StartRoom && ahead_ahead == 0)
    v.StartHere = true;

  std::string code = "000000";
  if (ahead) code[0] = '1';
  if (left) code[1] = '1';
  if (right) code[2] = '1';
  if (ahead) {
    if (ahead_ahead) code[3] = '1';
    if (ahead_left) code[4] = '1';
    if (ahead_right) code[5] = '1';
  }
  g.RoomCode = code;
  v.AheadOpen = ahead != 0;
  v.LeftOpen = left != 0;
  v.RightOpen = right != 0;
  DrawPicture(g, code);
}

void DrawPicture(Game& g, const std::string& code) {
  const auto& codes = RoomCodes();
  int k = 1;
  for (int i = 1; i <= 36; ++i)
    if (codes[i] == code) k = i;
  door::SendPicture(g.s, g.RoomViews[k], false);
  door::SetColour(g.s, Colour::White);
}

void DrawMarkers(Game& g) {
  using namespace marker;
  ViewFlags& v = g.View;
  if (v.AheadOpen) At(g, kAheadArrow, Codes({18}));
  if (v.RightOpen) At(g, kRightArrow, ">");
  if (v.LeftOpen) At(g, kLeftArrow, "<");
  for (int row = kFirstMessageRow; row <= kLastMessageRow; ++row)
    At(g, row, kMessageColumn, std::string(kMessageWidth, ' '));
  door::SetColour(g.s, Colour::White);
  if (v.HoleUpHere) At(g, kHoleUpHere, Codes({223, 220, 220, 220, 220, 220, 223}));
  if (v.HoleDownHere) At(g, kHoleDownHere, Codes({220, 223, 223, 223, 223, 223, 220}));
  door::SetColour(g.s, Colour::Blue);
  if (v.HoleUpAhead) At(g, kHoleUpAhead, Repeat(223, 3));
  if (v.HoleDownAhead) At(g, kHoleDownAhead, Repeat(220, 3));
  door::SetColour(g.s, Colour::Red);
  if (v.ChestAhead()) {
    At(g, kChestAheadLid, Codes({220, 219, 220}));
    At(g, kChestAheadFoot, Repeat(223, 3));
  }
  door::SetColour(g.s, Colour::LightRed);
  if (v.ChestHere()) {
    At(g, kChestHereLid, Codes({220}) + Repeat(219, 5) + Codes({220}));
    At(g, kChestHereLock, Repeat(219, 3) + Codes({254}) + Repeat(219, 3));
    At(g, kChestHereFoot, Repeat(219, 7));
  }
  door::SetColour(g.s, Colour::BlinkingWhite);
  if (v.EndAhead) At(g, kEndAhead, "END");
  if (v.EndHere) At(g, kEndHere, "E N D");
  door::SetColour(g.s, Colour::BrightWhite);
  if (v.StartAhead) At(g, kStartAhead, "START");
  if (v.StartHere && !v.AheadOpen) At(g, kStartHere, "S T A R T");
  if (mazefile::IsMonsterKind(v.Here.Monster))
    door::SendPicture(g.s, g.MonsterPictures[v.Here.Monster], false);
  if (v.OtherPlayerHere != 0) door::SendPicture(g.s, g.MonsterPictures[6], false);
  door::SetColour(g.s, Colour::LightGreen);
  door::SetColour(g.s, Colour::BrightWhite);

  v.AheadOpen = v.LeftOpen = v.RightOpen = false;
  if (g.p.Me.Gold > 999999) g.p.Me.Gold = 999999;
  if (g.AltLayout == 0) DrawStatusPanel(g);
}

}  // namespace game
