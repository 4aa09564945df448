// The maze in memory and the small types its lookups speak in: which way a
// character faces, and what a room holds.
#pragma once

#include <array>

namespace mazefile {

inline constexpr int kRoomCount = 429;
inline constexpr int kGridRows = 11;
inline constexpr int kGridColumns = 39;

inline int RoomNumber(int grid_row, int grid_column) {
  return (grid_row - 1) * kGridColumns + grid_column;
}

// A room of the maze: one of the grid's cells, 1..429.
inline constexpr bool IsMazeRoom(int room) {
  return room >= 1 && room <= kRoomCount;
}

// A room number as the files store it and the tables index it: a room of
// the maze, or 0 for none (where a wall leads, a player not yet placed).
// Anything else can only come from a damaged file.
inline constexpr bool IsStoredRoom(int room) {
  return room >= 0 && room <= kRoomCount;
}

// The way a character faces, stored as 1 north, 2 east, 3 south, 4 west.
class Facing {
 public:
  static constexpr Facing North() { return Facing(1); }
  // A stored value outside 1..4 (a damaged record) is taken as north.
  static constexpr Facing FromStored(int stored) {
    return Facing(stored >= 1 && stored <= 4 ? stored : 1);
  }
  constexpr int Stored() const { return way_; }
  constexpr Facing Left() const { return Facing(way_ == 1 ? 4 : way_ - 1); }
  constexpr Facing Right() const { return Facing(way_ == 4 ? 1 : way_ + 1); }
  constexpr Facing Behind() const { return Facing(way_ <= 2 ? way_ + 2 : way_ - 2); }
  // "North", "East ", "South", "West ": five wide, as the panel shows them.
  const char* Word() const {
    static const char* const kWords[5] = {"", "North", "East ", "South", "West "};
    return kWords[way_];
  }
  constexpr bool operator==(const Facing&) const = default;

 private:
  constexpr explicit Facing(int way) : way_(way) {}
  int way_;
};

// What a room's contents code means: 0 empty, 1..5 a monster, -1..-5 a chest
// with that treasure, 6..10 a pitfall (its kind + 5); anything else, from a
// damaged file, is empty.
enum class Pitfall {
  kNone = 0,
  kTeleporter = 1,
  kMimic = 2,  // a chest that bites
  kPlague = 3,
  kPit = 4,  // the Pit of No-Return
  kHoleToNowhere = 5,
  // A Hole to No-Where the character has stood in: climbing down springs it.
  kArmedHole = 6,
};

// The kinds of monster a room may hold, 1..5 (Ogre to Demon). The game's
// monster table and pictures have a sixth slot beyond them, for another
// player's character, which no room holds.
inline constexpr int kMonsterKinds = 5;
inline constexpr bool IsMonsterKind(int kind) {
  return kind >= 1 && kind <= kMonsterKinds;
}

struct RoomContents {
  int Monster = 0;   // a monster kind, 0 for none
  int Treasure = 0;  // 1..5, 0 for no chest
  Pitfall Trap = Pitfall::kNone;

  static constexpr RoomContents Decode(int code) {
    RoomContents c;
    if (IsMonsterKind(code)) c.Monster = code;
    if (code >= -5 && code <= -1) c.Treasure = -code;
    if (code >= 6 && code <= 10) c.Trap = static_cast<Pitfall>(code - 5);
    return c;
  }
};

// The eight tables of a maze, indexed by room 0..429; entry 0 stays all zero.
struct RoomTable {
  using Column = std::array<int, kRoomCount + 1>;
  Column NorthRoom{}, SouthRoom{}, EastRoom{}, WestRoom{}, UpRoom{}, DownRoom{}, Contents{},
      Reserved{};
  int StartRoom = 0;
  int EndRoom = 0;

  // The room reached from `room` going `way`; 0 for a wall. A room or link
  // outside the maze is a wall, so no lookup leaves the tables.
  int Link(int room, Facing way) const {
    static constexpr Column RoomTable::*kWays[5] = {nullptr, &RoomTable::NorthRoom,
                                                    &RoomTable::EastRoom, &RoomTable::SouthRoom,
                                                    &RoomTable::WestRoom};
    return Field(this->*kWays[way.Stored()], room);
  }
  int Up(int room) const { return Field(UpRoom, room); }
  int Down(int room) const { return Field(DownRoom, room); }
  RoomContents What(int room) const {
    return RoomContents::Decode(IsStoredRoom(room) ? Contents[room] : 0);
  }

 private:
  static int Field(const Column& column, int room) {
    if (!IsStoredRoom(room)) return 0;
    return IsStoredRoom(column[room]) ? column[room] : 0;
  }
};

}  // namespace mazefile
