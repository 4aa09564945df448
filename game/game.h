// The game's state for one door session: the maze in memory, the view of the
// current room, the command loop's bookkeeping and the fight state, beside the
// door's session and the players' context.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "door/session.h"
#include "mazefile/maze_files.h"
#include "players/players.h"

namespace game {

// What the room view finds for the current room and facing.
struct ViewFlags {
  // What the current room and the room ahead hold, as their contents decode.
  // What the character takes or kills here is gone from Here.
  mazefile::RoomContents Here, Ahead;
  // A chest is shown: a treasure's, or the mimic that looks like one.
  static bool Chest(const mazefile::RoomContents& c) {
    return c.Treasure != 0 || c.Trap == mazefile::Pitfall::kMimic;
  }
  bool ChestHere() const { return Chest(Here); }
  bool ChestAhead() const { return Chest(Ahead); }
  bool HoleUpHere = false, HoleUpAhead = false;
  bool HoleDownHere = false, HoleDownAhead = false;
  int OtherPlayerHere = 0;
  size_t CompanyShown = 0;  // the width of its announcement on the screen, once made
  // OtherPlayerHere is as fresh as the player file: the view has just read
  // it, and the first announcement after the view need not look again.
  bool CompanyFresh = false;
  bool EndAhead = false, EndHere = false;
  bool StartAhead = false, StartHere = false;
  bool AheadOpen = false, LeftOpen = false, RightOpen = false;
  mazefile::Pitfall PitfallKind = mazefile::Pitfall::kNone;  // survives views that find no pitfall
  std::string FacingWord = "North";
};

struct MonsterSlot {
  std::string Name;
  int Strength = 0;
  int HitPoints = 0;
};

struct Game {
  Game(door::Session& s, players::PlayerContext& p) : s(s), p(p) {}
  door::Session& s;
  players::PlayerContext& p;

  // The maze.
  mazefile::RoomTable Maze;
  // The maze as its room file held it at the load; the end-of-game save
  // writes back only what play changed from it.
  mazefile::RoomTable MazeAsLoaded;
  int MazeCount = 0;
  int MazeNumber = 0;
  std::string RoomFileName;
  bool MazeLoaded = false;

  // Display files.
  std::array<std::string, 37> RoomViews;       // [1..36]
  std::array<std::string, 7> MonsterPictures;  // [1..6]
  std::array<std::string, 47> FrameLines;      // [1..46]

  // The view.
  ViewFlags View;
  // The record numbers of the characters in each room of maze
  // PlayersByRoomMaze, as the roster was last read whole: the view looks up
  // its own room rather than going through every player at each turn. Kept
  // a superset (what a write of this session moves out stays listed), so
  // the view checks each against the roster.
  std::vector<std::vector<int>> PlayersByRoom;
  int PlayersByRoomMaze = -1;  // -1: not sorted yet
  std::string RoomCode = "000000";
  int AltLayout = 0;

  // The command loop.
  int TargetRoom = 0;
  int LastRoom = 0;
  int PreviousRoom = 0;
  bool StepTaken = false;
  bool Healing = false;
  float MovesAtDispatch = 0;
  // A flood: keys typed ahead that do nothing, in a row, and when the last
  // beep for one went out.
  int KeysForNothing = 0;
  door::Moment LastKeyForNothing{
      std::chrono::seconds{-1000000}};  // when the last of them reached the door
  double LastBeep = -1e9;

  // Fights.
  std::array<MonsterSlot, 7> MonsterTable;  // [1..6]
  int MonsterHitPoints = 0;
  int MonsterStartHitPoints = 0;
  int MonsterStrength = 0;
  double FightTally = 0;
  bool KilledInFight = false;
};

// The RoomCodes table: "000000", "001000", "010000", "011000", then
// "100000" .. "111111" ascending.
const std::array<std::string, 37>& RoomCodes();  // [1..36]

}  // namespace game
