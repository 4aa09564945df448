// Whether a maze can be won: a walk from the start room over the links as
// they are stored (passages one way as written, holes up and down), which
// never goes on from a room whose pitfall takes the player out of the walk
// (the Random Teleporter, the Pit of No-Return, the Hole to No-Where). The
// editor's check and save warning and `roomwright --check` all ask it.
#pragma once

#include <string>
#include <vector>

#include "mazefile/maze_files.h"

namespace mazefile {

// A hole whose other end does not lead back: `room`'s hole up (or down)
// reaches `other`, whose hole down (or up) is not `room`.
struct LoneHole {
  int room = 0;
  bool up = false;
  int other = 0;
  bool operator==(const LoneHole&) const = default;
};

struct MazeCheck {
  bool has_start = false;
  bool has_end = false;
  bool goal_reached = false;
  // Rooms the walk enters, the start and the trap rooms it stops in included.
  int rooms_reached = 0;
  // Rooms with a passage, a hole or an occupant, the start and goal, and
  // any room the walk enters.
  int rooms_in_use = 0;
  // Rooms with an occupant, a hole or the goal that the walk never enters.
  std::vector<int> unreached;
  std::vector<LoneHole> lone_holes;

  bool Winnable() const { return has_start && has_end && goal_reached; }
};

MazeCheck CheckMaze(const RoomTable& t);

// The findings as short lines of at most `width` characters, the verdict on
// the goal first. Long room lists are cut with "and N more".
std::vector<std::string> CheckReport(const MazeCheck& c, size_t width);

}  // namespace mazefile
