// The maze's lookups: turning, the room a way leads to, and what a contents
// code means, including the values only a damaged file holds.
#include "mazefile/room_table.h"

#include <gtest/gtest.h>

namespace {

using mazefile::Facing;
using mazefile::Pitfall;
using mazefile::RoomContents;

TEST(Facing, TurnsAroundTheCompass) {
  const Facing n = Facing::North();
  EXPECT_EQ(n.Right().Stored(), 2);
  EXPECT_EQ(n.Left().Stored(), 4);
  EXPECT_EQ(n.Behind().Stored(), 3);
  EXPECT_EQ(Facing::FromStored(4).Right(), n);
  EXPECT_EQ(Facing::FromStored(2).Behind().Stored(), 4);
  for (int way = 1; way <= 4; ++way) {
    Facing f = Facing::FromStored(way);
    EXPECT_EQ(f.Left().Right(), f);
    EXPECT_EQ(f.Behind().Behind(), f);
    EXPECT_EQ(f.Right().Right(), f.Behind());
  }
  EXPECT_EQ(Facing::FromStored(0), n) << "a damaged record faces north";
  EXPECT_EQ(Facing::FromStored(9), n);
  EXPECT_STREQ(Facing::FromStored(2).Word(), "East ");
}

TEST(RoomTable, LinksLeadOnlyToRoomsOfTheMaze) {
  mazefile::RoomTable t;
  t.NorthRoom[5] = 6;
  t.EastRoom[5] = 7;
  t.SouthRoom[5] = 9999;  // damaged: a wall
  t.UpRoom[5] = 300;
  EXPECT_EQ(t.Link(5, Facing::North()), 6);
  EXPECT_EQ(t.Link(5, Facing::North().Right()), 7);
  EXPECT_EQ(t.Link(5, Facing::North().Behind()), 0);
  EXPECT_EQ(t.Link(5, Facing::North().Left()), 0);
  EXPECT_EQ(t.Up(5), 300);
  EXPECT_EQ(t.Down(5), 0);
  EXPECT_EQ(t.Link(-1, Facing::North()), 0);
  EXPECT_EQ(t.Link(430, Facing::North()), 0);
}

// Room 0 is stored (a wall's link, a player not placed) but is no room of
// the maze; nothing outside 0..429 is either.
TEST(RoomNumbers, TheMazesRoomsAndTheStoredValuesAtTheirBounds) {
  struct Case {
    int room;
    bool maze_room, stored;
  };
  for (const Case& c : {Case{-1, false, false}, Case{0, false, true}, Case{1, true, true},
                        Case{429, true, true}, Case{430, false, false}}) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(mazefile::IsMazeRoom(c.room), c.maze_room);
    EXPECT_EQ(mazefile::IsStoredRoom(c.room), c.stored);
  }
}

TEST(RoomContents, DecodesEveryCode) {
  struct Case {
    int code, monster, treasure;
    Pitfall trap;
  };
  for (const Case& c : {Case{0, 0, 0, Pitfall::kNone}, Case{1, 1, 0, Pitfall::kNone},
                        Case{5, 5, 0, Pitfall::kNone}, Case{-1, 0, 1, Pitfall::kNone},
                        Case{-5, 0, 5, Pitfall::kNone}, Case{6, 0, 0, Pitfall::kTeleporter},
                        Case{7, 0, 0, Pitfall::kMimic}, Case{10, 0, 0, Pitfall::kHoleToNowhere},
                        Case{11, 0, 0, Pitfall::kNone}, Case{-6, 0, 0, Pitfall::kNone}}) {
    SCOPED_TRACE(c.code);
    RoomContents r = RoomContents::Decode(c.code);
    EXPECT_EQ(r.Monster, c.monster);
    EXPECT_EQ(r.Treasure, c.treasure);
    EXPECT_EQ(r.Trap, c.trap);
  }
}

}  // namespace
