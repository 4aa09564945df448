// The room view: room codes and pictures, markers, the status panel, the
// frame, and the display files' line rules.
#include <string>
#include <vector>

#include "game/play.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "players/player_file.h"
#include "tests/game/game_fixture.h"

namespace {

using game_test::GameFixture;
using game_test::kGoal;
using game_test::kStart;

// Takes the codes as int because values such as 223 and 254 lie beyond a signed char. The result
// is raw screen bytes, one per cell, so its size is also the width to read back.
std::string Bytes(std::initializer_list<int> codes) {
  std::string t;
  for (int c : codes) t.push_back(static_cast<char>(c));
  return t;
}

// Look draws a view and Company then reads who is announced there. Company relies on a Look just
// before it: the clear leaves row 14 blank, so an empty result means nobody was announced.
class ViewTest : public GameFixture {
 protected:
  // Puts the player in `room` facing `facing` and draws the view and markers
  // on a cleared screen.
  void Look(int room, int facing) {
    SetUpView();
    // Clearing first keeps text from an earlier Look in the same test from satisfying or spoiling
    // a later check.
    screen.Clear();
    p.Me.CurrentRoom = room;
    p.Me.Facing = facing;
    game::RoomView(g);
    game::DrawMarkers(g);
  }
  // Who the prompt's announcements say stands here with the character (row
  // 14 of the message area); empty for nobody.
  std::string Company() {
    game::AnnounceCompany(g);
    return machine::TrimRight(ScreenText(14, 3, 27));
  }
};

// Facing runs 1 north, 2 east, 3 south, 4 west. The code's first three digits are ahead, left and
// right of the player; the last three look on from the room ahead, the fifth being its left. With
// the way ahead closed the picture is 1 plus 2 for left plus 1 for right, so 011 gives 4. With it
// open and both sides closed it is 5 plus the last three digits read as binary: 010 gives 7, 111
// gives 12.
TEST_F(ViewTest, RoomCodeFollowsTheLinksRelativeToTheFacing) {
  struct Case {
    const char* what;
    int facing;
    std::function<void(mazefile::RoomTable&)> links;  // around room 100, ahead rooms as linked
    const char* code;
    int picture;
  };
  const std::vector<Case> cases = {
      {"east: left open only", 2, [](auto& m) { m.NorthRoom[100] = 5; }, "010000", 3},
      {"north: ahead with all three further", 1,
       [](auto& m) {
         // Rooms one step north are 39 lower here: 61 lies north of 100, and 22 north of 61.
         m.NorthRoom[100] = 61;
         m.NorthRoom[61] = 22, m.WestRoom[61] = 60, m.EastRoom[61] = 62;
       },
       "100111", 12},
      {"north: ahead closed but back south", 1,
       [](auto& m) {
         // The link back to the player's own room is behind the view, so it must not set a digit.
         m.NorthRoom[100] = 61;
         m.SouthRoom[61] = 100;
       },
       "100000", 5},
      {"wall ahead hides the room behind it", 1,
       [](auto& m) {
         // NorthRoom[100] stays 0, a wall, so the three ways out of room 61 must leave the last
         // digits at 0.
         m.NorthRoom[61] = 22, m.WestRoom[61] = 60, m.EastRoom[61] = 62;
         m.EastRoom[100] = 101;
       },
       "001000", 2},
      {"south: left is east, right is west", 3,
       [](auto& m) { m.EastRoom[100] = 101, m.WestRoom[100] = 99; }, "011000", 4},
      {"west: ahead, ahead's left is south", 4,
       [](auto& m) {
         // Facing west, left is south, so room 99's link to 138 sets the fifth digit.
         m.WestRoom[100] = 99;
         m.SouthRoom[99] = 138;
       },
       "100010", 7},
      {"links outside the maze are walls", 1,
       [](auto& m) { m.NorthRoom[100] = 500, m.WestRoom[100] = -3, m.EastRoom[100] = 101; },
       "001000", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table per case closes the links of the case before.
    g.Maze = mazefile::RoomTable{};
    g.Maze.StartRoom = 1, g.Maze.EndRoom = 2;
    c.links(g.Maze);
    Look(100, c.facing);
    EXPECT_EQ(g.RoomCode, c.code);
    // The test's picture files hold a text such as VIEW12 in place of a drawing, so the text found
    // at row 11 tells which picture was chosen.
    EXPECT_EQ(ScreenText(11, 2, 6), "VIEW" + Two(c.picture));
  }
}

// The player's own room and the room ahead have separate cells: a hole up is drawn on row 2 when
// it is here and on row 4 when it is ahead.
TEST_F(ViewTest, MarkersLandOnTheirCells) {
  struct Case {
    const char* what;
    std::function<void(mazefile::RoomTable&)> change;  // player in 2, facing east to 3
    int row, column;
    std::string text;
  };
  // In Contents, -1 and -2 both show as a chest and 7 is the mimic that copies one. The passage
  // arrow, code 18, sits at row 9 column 10, inside the chest's columns 7 to 13, so the chest has
  // to be drawn after it.
  const std::vector<Case> cases = {
      {"hole up here", [](auto& m) { Hole(m, 2, 302); }, 2, 7,
       Bytes({223, 220, 220, 220, 220, 220, 223})},
      {"hole down here", [](auto& m) { Hole(m, 302, 2); }, 9, 7,
       Bytes({220, 223, 223, 223, 223, 223, 220})},
      {"hole to nowhere here looks like a hole down", [](auto& m) { m.Contents[2] = 10; }, 9, 7,
       Bytes({220, 223, 223, 223, 223, 223, 220})},
      {"hole up ahead", [](auto& m) { Hole(m, 3, 303); }, 4, 9, Bytes({223, 223, 223})},
      {"hole down ahead", [](auto& m) { Hole(m, 303, 3); }, 7, 9, Bytes({220, 220, 220})},
      {"chest ahead, top", [](auto& m) { m.Contents[3] = -2; }, 6, 9, Bytes({220, 219, 220})},
      {"mimic ahead looks like a chest", [](auto& m) { m.Contents[3] = 7; }, 7, 9,
       Bytes({223, 223, 223})},
      {"chest here covers the arrow", [](auto& m) { m.Contents[2] = -1; }, 9, 7,
       Bytes({219, 219, 219, 219, 219, 219, 219})},
      {"mimic here, middle row", [](auto& m) { m.Contents[2] = 7; }, 8, 7,
       Bytes({219, 219, 219, 254, 219, 219, 219})},
      {"goal ahead", [](auto& m) { m.EndRoom = 3; }, 5, 9, "END"},
      {"goal here", [](auto& m) { m.EndRoom = 2; }, 5, 8, "E N D"},
      {"start ahead", [](auto& m) { m.StartRoom = 3; }, 5, 8, "START"},
      {"passages", [](auto&) {}, 9, 10, Bytes({18})},
      {"passage right", [](auto& m) { m.SouthRoom[2] = 41; }, 6, 18, ">"},
      {"passage left", [](auto& m) { m.NorthRoom[2] = 300; }, 6, 2, "<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.Maze = SmallMaze();
    c.change(g.Maze);
    Look(2, 2);
    EXPECT_EQ(ScreenText(c.row, c.column, static_cast<int>(c.text.size())), c.text);
  }
}

// The wide marker fills columns 6 to 14 of row 5, which overlap the cells used for the START or
// END of a room ahead.
TEST_F(ViewTest, StartMarkerOnlyFacingAWall) {
  Look(kStart, 4);  // west of room 1 is a wall
  EXPECT_EQ(ScreenText(5, 6, 9), "S T A R T");

  Look(kStart, 2);  // east is open
  EXPECT_EQ(ScreenText(5, 6, 9), std::string(9, ' '));
}

TEST_F(ViewTest, GoalAndChestMarkersAreSentInTheirColours) {
  g.Maze.Contents[kGoal] = -1;
  SetUpView();
  // Called for its side effect: it discards what has been sent so far, so the next Sent returns
  // newer output.
  Sent();
  Look(kGoal, 2);
  std::string wire = Sent();
  // The chest in light red, then the goal marker in blinking white.
  size_t chest = wire.find("\x1b[0;1;31;40m");
  size_t chest_at = wire.find("\x1b[7;7H");
  size_t blink = wire.find("\x1b[0;1;5;37;40m");
  size_t goal = wire.find("\x1b[5;8HE N D");
  // Asserting the last position is enough. A failed find gives npos, the largest value, so an
  // earlier text that is absent fails its own less-than check below.
  ASSERT_NE(goal, std::string::npos);
  EXPECT_LT(chest, chest_at);
  EXPECT_LT(chest_at, blink);
  EXPECT_LT(blink, goal);
  // Foreground 15 is white, 7, plus 8 for bold; the blink is kept as a separate flag.
  EXPECT_EQ(screen.At(5, 8).attr.foreground, 15);
  EXPECT_TRUE(screen.At(5, 8).attr.blink);
}

TEST_F(ViewTest, MonsterAndOtherPlayerPictures) {
  g.Maze.Contents[2] = 3;
  Look(2, 2);
  EXPECT_EQ(ScreenText(10, 2, 6), "MONST3");

  // The monster has to go first, since its picture and the other player's are both read from row
  // 10 column 2.
  g.Maze.Contents[2] = 0;
  players::WritePlayer(s, p, 1);
  players::PlayerRecord other = Character("OTHER ONE");
  other.CurrentRoom = 2;
  players::WriteOtherPlayer(s, p, 2, other);
  Look(2, 2);
  EXPECT_EQ(ScreenText(10, 2, 6), "PLAYER");
  // The announcement uses the first word of the name, so OTHER ONE becomes OTHER.
  EXPECT_EQ(Company(), "OTHER is here!");

  // Not in another maze, and not in room 0, where trapped characters wait.
  other.MazeInPlay = 2;
  players::WriteOtherPlayer(s, p, 2, other);
  Look(2, 2);
  EXPECT_EQ(Company(), "");
  other.MazeInPlay = 1;
  other.CurrentRoom = 0;
  players::WriteOtherPlayer(s, p, 2, other);
  // The player stands in room 0 as well, so a match on the room number alone would wrongly
  // announce the other character.
  Look(0, 2);
  EXPECT_EQ(Company(), "");
}

// The roster read at the session start is only a hint: other nodes kill off,
// move and add characters, and the view goes by the player file as it
// stands.
TEST_F(ViewTest, OtherCharactersAreSeenAsThePlayerFileHoldsThemNow) {
  players::WritePlayer(s, p, 1);
  players::PlayerRecord victim = Character("VICTIM");
  victim.CurrentRoom = 2;
  players::WriteOtherPlayer(s, p, 2, victim);
  Look(2, 2);
  ASSERT_EQ(Company(), "VICTIM is here!");

  // Another node kills it off, and a newcomer is stored in the same room.
  const std::string file = (dir / players::kPlayerFileName).string();
  {
    // Writing through a separate RecordFile changes the disk and nothing in this session's memory,
    // as a write from another node would.
    machine::RecordFile users(file, players::kPlayerRecordLength);
    // CurrentRoom is still 2, so it is the zero MazeInPlay that must hide the record.
    victim.MazeInPlay = 0;
    victim.Gold = 0;
    users.Write(2, players::EncodePlayer(victim));
  }
  Look(2, 2);
  EXPECT_NE(ScreenText(10, 2, 6), "PLAYER");
  EXPECT_EQ(Company(), "") << "killed off on another node";

  players::PlayerRecord newcomer = Character("NEWCOMER");
  newcomer.CurrentRoom = 2;
  // Record 3 extends the file by one. The panel then counts 3 players although record 2 is killed
  // off, because the count goes by records.
  machine::RecordFile(file, players::kPlayerRecordLength).Write(3, players::EncodePlayer(newcomer));
  Look(2, 2);
  EXPECT_EQ(ScreenText(4, 67, 2), "3 ") << "the player count is the file's";
  EXPECT_EQ(Company(), "NEWCOMER is here!") << "stored by another node since the roster was read";

  // The newcomer walks on and the victim, started afresh, walks in: each
  // record rewritten in place, as their own nodes store them.
  newcomer.CurrentRoom = 3;
  // The victim's CurrentRoom was never changed from 2, so restoring MazeInPlay is enough to put it
  // back in that room.
  victim.MazeInPlay = 1;
  machine::RecordFile users(file, players::kPlayerRecordLength);
  users.Write(3, players::EncodePlayer(newcomer));
  users.Write(2, players::EncodePlayer(victim));
  Look(2, 2);
  EXPECT_EQ(Company(), "VICTIM is here!") << "moved into the room on another node";
  Look(3, 2);
  EXPECT_EQ(Company(), "NEWCOMER is here!") << "and the newcomer found where it went";
}

TEST_F(ViewTest, PitfallKindSurvivesRoomsWithoutOne) {
  // What the pitfall the views leave pending does when it strikes.
  auto strikes = [&] {
    Sent();
    Keys(" ");  // for its pause
    game::PitfallCheck(g);
    return Sent();
  };
  g.Maze.Contents[2] = 8;  // plague
  Look(2, 2);
  // Room 3 holds no pitfall, and viewing it must leave the plague from room 2 pending.
  Look(3, 2);
  EXPECT_NE(strikes().find("You've caught a plague!"), std::string::npos);
  // Makes the plague pending again, so that the view of room 4 has something to replace.
  Look(2, 2);
  g.Maze.Contents[4] = 6;  // a teleporter replaces it
  Look(4, 2);
  const std::string teleported = strikes();
  EXPECT_NE(teleported.find("You feel disoriented..."), std::string::npos);
  EXPECT_EQ(teleported.find("plague"), std::string::npos);
}

TEST_F(ViewTest, StatusPanelValues) {
  p.Me.Moves = 100;
  p.Me.Points = 1234;
  // One above the limit. The view lowers the player's own field to 999999, not just the figure on
  // the panel.
  p.Me.Gold = 1000000;
  p.Me.Kills = 3;
  // Highest message 7 less last read 5 gives the 2 expected at row 5 column 67.
  p.HighestMessageNumber = 7;
  p.Me.LastMessageRead = 5;
  s.sysop.MinutesShown = std::chrono::minutes{41};
  players::WritePlayer(s, p, 1);
  Look(kStart, 2);
  p.Me.Moves = 99;
  Look(kStart, 2);
  // The blank at the end of an expected number proves that no further digit follows it.
  EXPECT_EQ(ScreenText(9, 45, 5), "East ");
  EXPECT_EQ(ScreenText(5, 32, 3), "99 ");
  EXPECT_EQ(ScreenText(2, 37, 5), "1234 ");
  EXPECT_EQ(ScreenText(3, 31, 3), "12 ");
  EXPECT_EQ(ScreenText(4, 51, 3), "14 ");
  EXPECT_EQ(ScreenText(6, 32, 2), "1 ");
  EXPECT_EQ(ScreenText(6, 47, 3), "69 ");
  EXPECT_EQ(ScreenText(7, 32, 3), "43 ");
  EXPECT_EQ(ScreenText(7, 47, 7), "999999 ");
  EXPECT_EQ(p.Me.Gold, 999999);
  EXPECT_EQ(ScreenText(8, 32, 6), "Dagger");
  EXPECT_EQ(ScreenText(8, 47, 6), "Leathr");
  EXPECT_EQ(ScreenText(3, 67, 3), "42 ");
  EXPECT_EQ(ScreenText(2, 67, 2), "3 ");
  EXPECT_EQ(ScreenText(4, 67, 2), "1 ");
  EXPECT_EQ(ScreenText(5, 67, 2), "2 ");
}

// Look can't be used here: it clears the screen, which would wipe the X's before the view had a
// chance to.
TEST_F(ViewTest, AlternativeLayoutHasNoPanelButClearsMessages) {
  SetUpView();
  g.AltLayout = 1;
  screen.Clear();
  for (int row = 13; row <= 18; ++row) {
    screen.MoveTo(row, 3);
    screen.Print("XXXXXXXXXXXXXXXXXXXXXXXXXXX");
  }
  game::RoomView(g);
  game::DrawMarkers(g);
  // These are the cells where the normal layout shows the facing and the moves.
  EXPECT_EQ(ScreenText(9, 45, 5), "     ");
  EXPECT_EQ(ScreenText(5, 32, 2), "  ");
  for (int row = 13; row <= 18; ++row)
    EXPECT_EQ(ScreenText(row, 3, 27), std::string(27, ' ')) << row;
}

TEST_F(ViewTest, FrameKeepsItsPlaceOnBothScreens) {
  SetUpView();
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    g.AltLayout = layout;
    Sent();
    game::DrawFrame(g);
    std::string tag = layout ? "ALT" : "SCR";
    EXPECT_EQ(ScreenText(1, 73, 5), tag + "01");
    EXPECT_EQ(ScreenText(23, 73, 5), tag + "23");
    std::string wire = Sent();
    size_t breaks = 0;
    for (size_t at = wire.find("\r\n"); at != std::string::npos; at = wire.find("\r\n", at + 1))
      ++breaks;
    // 23 lines need 22 breaks between them. One more after the last line would move the cursor
    // below the frame, so the output must also end with that line's text.
    EXPECT_EQ(breaks, 22u);
    EXPECT_EQ(wire.substr(wire.size() - 5), tag + "23");
  }
}

// Both frames share FrameLines: the normal one fills 1 to 23 and the alternative starts at 24.
// Lines past the 23rd are dropped, so F24 must not spill into slot 24, and slots that a short file
// doesn't reach stay empty.
TEST_F(ViewTest, DisplayFileLineRules) {
  // LF-only lines, a frame longer than 23 lines, a short alternative frame.
  std::string frame;
  for (int k = 1; k <= 30; ++k) frame += "F" + Two(k) + "\n";
  WriteFile("SCR.VRL", frame);
  // CR LF endings and a last line without any ending must be accepted too.
  WriteFile("SCR2.VRL", "A1\r\nA2");
  game::ViewSetup(g);
  EXPECT_EQ(g.FrameLines[1], "F01");
  EXPECT_EQ(g.FrameLines[23], "F23");
  EXPECT_EQ(g.FrameLines[24], "A1");
  EXPECT_EQ(g.FrameLines[25], "A2");
  EXPECT_EQ(g.FrameLines[26], "");
  // A picture carries its own cursor move, which is why it lands at row 11 column 2.
  EXPECT_EQ(g.RoomViews[36], "\x1b[11;2HVIEW36");
  EXPECT_EQ(g.MonsterTable[4].Name, "The Banshee");
  EXPECT_EQ(g.MonsterTable[5].HitPoints, 80);
}

TEST_F(ViewTest, ShortOrMissingPictureFilesAreFileErrors) {
  struct Case {
    const char* file;
    std::string content;  // empty: the file is removed
    int number;
  };
  const std::vector<Case> cases = {
      {"RMVIEWS.VRL", Lines(35, [](int) { return std::string("x"); }), machine::err::kPastEnd},
      {"MONSTERS.VRL", Lines(5, [](int) { return std::string("x"); }), machine::err::kPastEnd},
      {"MONSTERS.VRL", "", machine::err::kFileNotFound},
      {"SCR.VRL", "", machine::err::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Restores the files that the case before cut short or removed, so that each error comes from
    // its own file.
    WriteDisplayFiles();
    if (c.content.empty())
      std::filesystem::remove(dir / c.file);
    else
      WriteFile(c.file, c.content);
    try {
      game::ViewSetup(g);
      ADD_FAILURE() << "no error";
    } catch (const machine::FileError& e) {
      EXPECT_EQ(e.number, c.number);
    }
  }
}

TEST_F(ViewTest, NewPlayerGetsARandomFacing) {
  p.Me.Facing = 0;
  // 0.6 * 4 is 2.4, cut to 2, plus 1 gives 3, south. A draw from 0 up to but not including 1
  // therefore gives a facing of 1 to 4.
  random.Push(0.6);  // INT(0.6 * 4) + 1
  game::ViewSetup(g);
  EXPECT_EQ(p.Me.Facing, 3);
}

}  // namespace
