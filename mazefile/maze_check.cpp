// The walk from the start room and the report of what it found.
#include "mazefile/maze_check.h"

#include <array>

namespace mazefile {
namespace {

// Contents codes of the pitfalls that end the walk in their room: the
// teleporter moves the player to a room of chance, the pit kills, the hole
// to nowhere traps the player in no room at all.
constexpr int kTeleporter = 6, kPitOfNoReturn = 9, kHoleToNowhere = 10;

bool EndsTheWalk(int contents) {
  return contents == kTeleporter || contents == kPitOfNoReturn || contents == kHoleToNowhere;
}

bool InUse(const RoomTable& t, int r) {
  return t.NorthRoom[r] != 0 || t.SouthRoom[r] != 0 || t.EastRoom[r] != 0 || t.WestRoom[r] != 0 ||
         t.UpRoom[r] != 0 || t.DownRoom[r] != 0 || t.Contents[r] != 0 || r == t.StartRoom ||
         r == t.EndRoom;
}

// Items as comma-separated lines of at most `width` characters, indented;
// past kMostLines lines the rest is counted instead ("and 7 more").
constexpr size_t kMostLines = 3;
constexpr const char* kIndent = "  ";

// The list holds `total` items; `item(i)` makes the text of item i, asked
// only for those the lines can show, so a list of hundreds costs no more
// than the few that fit.
template <typename ItemText>
void AddList(std::vector<std::string>& lines, size_t total, const ItemText& item, size_t width) {
  std::string line = kIndent;
  // Items on the line being filled: a cut takes them off whole, since an
  // item may hold blanks itself ("5 up to 300").
  size_t used = 0, shown = 0, on_line = 0;
  for (; shown < total; ++shown) {
    const std::string text = item(shown);
    const std::string piece = (line == kIndent ? "" : " ") + text + (shown + 1 < total ? "," : "");
    if (line.size() + piece.size() <= width) {
      line += piece;
      ++on_line;
      continue;
    }
    if (used + 1 == kMostLines) break;
    lines.push_back(line);
    ++used;
    line = kIndent + text + (shown + 1 < total ? "," : "");
    on_line = 1;
  }
  if (shown < total) {
    if (line.back() == ',') line.pop_back();
    for (;;) {
      const std::string more = " and " + std::to_string(total - shown) + " more";
      if (line.size() + more.size() <= width || on_line <= 1) {
        line += more;
        break;
      }
      --shown;
      --on_line;
      line.erase(line.size() - item(shown).size() - 1);  // with the blank before it
      if (line.back() == ',') line.pop_back();
    }
  }
  lines.push_back(line);
}

std::string HoleText(const LoneHole& h) {
  return std::to_string(h.room) + (h.up ? " up to " : " down to ") + std::to_string(h.other);
}

}  // namespace

MazeCheck CheckMaze(const RoomTable& t) {
  MazeCheck c;
  c.has_start = IsMazeRoom(t.StartRoom);
  c.has_end = IsMazeRoom(t.EndRoom);

  for (int r = 1; r <= kRoomCount; ++r) {
    if (IsMazeRoom(t.UpRoom[r]) && t.DownRoom[t.UpRoom[r]] != r)
      c.lone_holes.push_back({r, true, t.UpRoom[r]});
    if (IsMazeRoom(t.DownRoom[r]) && t.UpRoom[t.DownRoom[r]] != r)
      c.lone_holes.push_back({r, false, t.DownRoom[r]});
  }
  if (!c.has_start) return c;

  // Each room joins the queue at most once, so a fixed array holds it.
  std::array<bool, kRoomCount + 1> seen{};
  std::array<int, kRoomCount> queue;
  size_t head = 0, tail = 0;
  queue[tail++] = t.StartRoom;
  seen[t.StartRoom] = true;
  while (head < tail) {
    const int r = queue[head++];
    if (EndsTheWalk(t.Contents[r])) continue;
    for (int next : {t.NorthRoom[r], t.SouthRoom[r], t.EastRoom[r], t.WestRoom[r], t.UpRoom[r],
                     t.DownRoom[r]}) {
      if (!IsMazeRoom(next) || seen[next]) continue;
      seen[next] = true;
      queue[tail++] = next;
    }
  }
  for (int r = 1; r <= kRoomCount; ++r) {
    // A room only a one-way link leads into is in use as well.
    if (InUse(t, r) || seen[r]) ++c.rooms_in_use;
    if (seen[r]) {
      ++c.rooms_reached;
      continue;
    }
    if (t.Contents[r] != 0 || t.UpRoom[r] != 0 || t.DownRoom[r] != 0 || r == t.EndRoom) {
      c.unreached.push_back(r);
    }
  }
  c.goal_reached = c.has_end && seen[t.EndRoom];
  return c;
}

}  // namespace mazefile

namespace mazefile {

std::vector<std::string> CheckReport(const MazeCheck& c, size_t width) {
  std::vector<std::string> lines;
  if (!c.has_start) lines.push_back("There is no start room (S).");
  if (!c.has_end) lines.push_back("There is no goal room (E).");
  if (c.has_start && c.has_end) {
    lines.push_back(c.goal_reached ? "The goal can be reached from the start."
                                   : "The goal cannot be reached from the start!");
  }
  if (c.has_start) {
    lines.push_back("Rooms reached from the start: " + std::to_string(c.rooms_reached) + " of " +
                    std::to_string(c.rooms_in_use));
    if (!c.unreached.empty()) {
      lines.push_back("Rooms with a marker never reached:");
      AddList(
          lines, c.unreached.size(), [&](size_t i) { return std::to_string(c.unreached[i]); },
          width);
    }
  }
  if (!c.lone_holes.empty()) {
    lines.push_back("Holes with no hole back:");
    AddList(
        lines, c.lone_holes.size(), [&](size_t i) { return HoleText(c.lone_holes[i]); }, width);
  }
  return lines;
}

}  // namespace mazefile
