// Small mazes written by hand as text, one statement a line, turned into the
// room tables (room_file.h turns those into room-file bytes):
//
//   start R / end R        the start and goal rooms
//   passage A B            a passage both ways between grid neighbours
//   oneway A B             only A's link to its neighbour B
//   hole A B               a hole going up from A to B (and down from B to A)
//   holeup A B / holedown A B   only A's hole, with nothing back at B
//   contents R V           the occupant code of room R
//   # ...                  a comment
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mazefile/maze_files.h"
#include "tests/support/room_file.h"

namespace test_support {

inline std::string MazeTextPath(const std::string& name) {
  return std::string(VORREL_SOURCE_DIR) + "/tests/support/mazes/" + name + ".txt";
}

inline void Link(mazefile::RoomTable& t, int a, int b) {
  if (b == a + 1) {
    t.EastRoom[a] = b;
  } else if (b == a - 1) {
    t.WestRoom[a] = b;
  } else if (b == a + mazefile::kGridColumns) {
    t.SouthRoom[a] = b;
  } else if (b == a - mazefile::kGridColumns) {
    t.NorthRoom[a] = b;
  } else {
    throw std::invalid_argument("rooms " + std::to_string(a) + " and " + std::to_string(b) +
                                " are no neighbours");
  }
}

inline mazefile::RoomTable MazeFromText(const std::string& text) {
  mazefile::RoomTable t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    int a = 0, b = 0;
    if (!(words >> what) || what[0] == '#') continue;
    words >> a >> b;
    if (what == "start")
      t.StartRoom = a;
    else if (what == "end")
      t.EndRoom = a;
    else if (what == "passage")
      Link(t, a, b), Link(t, b, a);
    else if (what == "oneway")
      Link(t, a, b);
    else if (what == "hole")
      t.UpRoom[a] = b, t.DownRoom[b] = a;
    else if (what == "holeup")
      t.UpRoom[a] = b;
    else if (what == "holedown")
      t.DownRoom[a] = b;
    else if (what == "contents")
      t.Contents[a] = b;
    else
      throw std::invalid_argument("no such statement: " + line);
  }
  return t;
}

inline mazefile::RoomTable MazeFromFile(const std::string& name) {
  std::ifstream in(MazeTextPath(name));
  if (!in) throw std::runtime_error("no maze fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return MazeFromText(s.str());
}

}  // namespace test_support
