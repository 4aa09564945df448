// Names of the room files.
#include "mazefile/maze_files.h"

namespace mazefile {

std::string RoomFileNameOf(int n) {
  return std::to_string(n < 0 ? -n : n) + ".MAZ";
}

}  // namespace mazefile
