// The way into a game: the title screen, the maze list and number prompt, a
// new or a resumed character, mazes that cannot be loaded, and the loading.
#include <string>
#include <vector>

#include "door/start_up.h"
#include "game/play.h"
#include "machine/record_file.h"
#include "players/player_file.h"
#include "term/ansi_interpreter.h"
#include "tests/game/game_fixture.h"

namespace {

using game_test::GameFixture;
using game_test::kQuit;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TitleTest : public GameFixture {
 protected:
  TitleTest() {
    WriteMazeList({"FIRST", "SECOND", "THIRD"});
    mazefile::RoomTable second = SmallMaze();
    second.StartRoom = 3;
    WriteRoomFile(1, SmallMaze());
    WriteRoomFile(2, second);
    WriteRoomFile(3, SmallMaze());
    // A caller without a character, as the session start leaves one.
    p.Me.MazeInPlay = 0;
    p.Me.CurrentRoom = 0;
    p.Me.Facing = 0;
    players::WritePlayer(s, p, 1);
    g.MazeLoaded = false;
    door::WriteStartUp(s).BannerLine1 = "Our banner line one";
    door::WriteStartUp(s).BannerLine2 = "and two";
  }

  // Runs the game from its entry on `keys` (the title's pause comes first).
  std::string Enter(const std::string& keys) {
    s.PortOpen = true;
    s.end.Ending = false;
    Keys(keys);
    try {
      game::GameEntry(g);
    } catch (const door::SessionOver&) {
    }
    return Sent();
  }

  players::PlayerRecord Stored() {
    machine::RecordFile file = players::OpenPlayerFile(p.Directory);
    return players::DecodePlayer(*file.Read(1));
  }
};

TEST_F(TitleTest, MazeNumberAnswers) {
  struct Case {
    std::string answers;
    int maze;
    size_t prompts;
  };
  const std::vector<Case> cases = {
      {"2\r", 2, 1},
      {" 2\r", 2, 1},
      {"02\r", 2, 1},
      {"2x\r", 2, 1},
      {"4\r1\r", 1, 2},
      {"0\r3\r", 3, 2},
      {"-1\r2\r", 2, 2},
      {"x\r\r2\r", 2, 3},
      {"2.5"
       "1\r",
       1, 2},
      {"2E0", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    p.Me.MazeInPlay = 0;
    std::string wire = Enter(" " + c.answers + kQuit);
    EXPECT_EQ(g.MazeNumber, c.maze);
    EXPECT_EQ(p.Me.MazeInPlay, c.maze);
    EXPECT_EQ(Count(wire, "Maze # to run: "), c.prompts);
    EXPECT_EQ(Count(wire, "Maze list"), 1u);
  }
  // Maze 2 starts in its own start room.
  EXPECT_EQ(p.Me.CurrentRoom, 3);
}

TEST_F(TitleTest, NewPlayerIsWrittenInTheChosenMazeAndLoaded) {
  std::string wire = Enter(" 2\r" + std::string(kQuit));
  players::PlayerRecord stored = Stored();
  EXPECT_EQ(stored.MazeInPlay, 2);
  EXPECT_EQ(stored.WeaponName, "Dagger");
  EXPECT_EQ(p.Me.CurrentRoom, 3);
  EXPECT_EQ(g.RoomFileName, "2.MAZ");
  EXPECT_EQ(p.StartRoomOfMaze, 3);
  EXPECT_NE(wire.find("Loading maze... Please hold.........."), std::string::npos);
  EXPECT_GE(p.Me.Facing, 1);
  EXPECT_LE(p.Me.Facing, 4);
  EXPECT_TRUE(s.SaveMazeState != nullptr);
}

TEST_F(TitleTest, ListLines) {
  std::vector<std::string> names;
  for (int n = 1; n <= 30; ++n) names.push_back("MAZE " + std::to_string(n));
  WriteMazeList(names);
  WriteRoomFile(12, SmallMaze());
  std::string wire = Enter(
      " "
      " "
      "12\r" +
      std::string(kQuit));
  EXPECT_NE(wire.find("Maze list\r\n\r\n 1 - " + machine::PadRight("MAZE 1", 30) + "\r\n"),
            std::string::npos);
  EXPECT_NE(wire.find("\r\n 12 - " + machine::PadRight("MAZE 12", 30) + "\r\n"), std::string::npos);
  // The 24th line since the screen was cleared is maze 22's: the pause follows it.
  size_t pause = wire.find("ANY KEY", wire.find("Maze list"));
  size_t line22 = wire.find(" 22 - ");
  EXPECT_LT(line22, pause);
  EXPECT_GT(wire.find(" 23 - "), pause);
  EXPECT_EQ(g.MazeNumber, 12);
}

TEST_F(TitleTest, ResumedPlayerSkipsTheList) {
  p.Me = Character("TEST PLAYER");
  p.Me.MazeInPlay = 3;
  p.Me.CurrentRoom = 42;
  p.Me.Facing = 4;
  p.Me.Points = 77;
  players::WritePlayer(s, p, 1);
  p.Me.Points = 0;  // the stored record is read again
  std::string wire = Enter(" " + std::string(kQuit));
  EXPECT_EQ(Count(wire, "Maze list"), 0u);
  EXPECT_EQ(Count(wire, "Maze # to run: "), 0u);
  EXPECT_NE(wire.find("Loading maze... Please hold.........."), std::string::npos);
  EXPECT_EQ(g.MazeNumber, 3);
  EXPECT_EQ(p.Me.CurrentRoom, 42);
  EXPECT_EQ(p.Me.Facing, 4);
  EXPECT_EQ(p.Me.Points, 77);
  EXPECT_EQ(p.MaxHitPoints, p.Me.HitPoints);
}

TEST_F(TitleTest, AResumedCharacterKeepsThisSessionsPlayCount) {
  p.Me = Character("TEST PLAYER");
  p.Me.MazeInPlay = 3;
  p.Me.PlaysToday = 1;
  players::WritePlayer(s, p, 1);
  p.Me.PlaysToday = 2;  // raised by the player checks, not yet stored
  s.StorePlayer = [this] { players::WritePlayer(s, p, 1); };
  Enter(" " + std::string(kQuit));
  EXPECT_EQ(p.Me.PlaysToday, 2);
  EXPECT_EQ(players::ReadOtherPlayer(s, p, 1).PlaysToday, 2);  // stored at the end
}

// The same player's session on another node stored its count during this
// one's mailbox check, before the character was read again here.
TEST_F(TitleTest, AResumedCharacterKeepsWhatAnotherSessionCounted) {
  p.Me = Character("TEST PLAYER");
  p.Me.MazeInPlay = 3;
  p.Me.PlaysToday = 1;
  players::WritePlayer(s, p, 1);
  p.Me.PlaysToday = 2;
  players::PlayerRecord elsewhere = players::ReadOtherPlayer(s, p, 1);
  elsewhere.PlaysToday = 2;
  elsewhere.LastMessageRead = 4;
  players::WriteOtherPlayer(s, p, 1, elsewhere);
  players::MessageRecord news;
  news.MessageTo = "ALL";
  news.MessageNumber = 4;
  WriteFile(players::kMessageFileName, players::EncodeMessage(news));
  s.StorePlayer = [this] { players::WritePlayer(s, p, 1); };
  Enter(" " + std::string(kQuit));
  players::PlayerRecord stored =
      players::DecodePlayer(*players::OpenPlayerFile(p.Directory).Read(1));
  EXPECT_EQ(stored.PlaysToday, 3);
  EXPECT_EQ(stored.LastMessageRead, 4);
}

TEST_F(TitleTest, MazesWithoutRoomsAreRefusedAndNothingIsChanged) {
  WriteMazeList({"FIRST", "NO ROOMS", "SHORT"});
  std::filesystem::remove(dir / "2.MAZ");
  WriteRoomFile(3, SmallMaze(), 100);
  std::string list = ReadFile("MAZES.DAT"), short_file = ReadFile("3.MAZ");

  std::string wire = Enter(" 2\r3\r1\r" + std::string(kQuit));
  EXPECT_EQ(g.MazeNumber, 1);
  EXPECT_EQ(Count(wire, "Maze list"), 3u);
  EXPECT_NE(wire.find("Maze #2 has no rooms yet"), std::string::npos);
  EXPECT_NE(wire.find("Maze #3 has no rooms yet"), std::string::npos);
  EXPECT_EQ(ReadFile("MAZES.DAT"), list);
  EXPECT_EQ(ReadFile("3.MAZ"), short_file);
  EXPECT_FALSE(std::filesystem::exists(dir / "2.MAZ"));
}

TEST_F(TitleTest, ResumedInAMazeThatIsGoneChoosesAgain) {
  p.Me = Character("TEST PLAYER");
  p.Me.MazeInPlay = 2;
  p.Me.CurrentRoom = 42;
  p.Me.Points = 500;
  players::WritePlayer(s, p, 1);
  std::filesystem::remove(dir / "2.MAZ");
  std::string wire = Enter(" 3\r" + std::string(kQuit));
  EXPECT_NE(wire.find("Maze #2 can no longer be loaded."), std::string::npos);
  EXPECT_LT(wire.find("can no longer"), wire.find("Maze list"));
  EXPECT_EQ(g.MazeNumber, 3);
  EXPECT_EQ(Stored().MazeInPlay, 3);
  EXPECT_EQ(p.Me.Points, 0);
  EXPECT_EQ(p.Me.CurrentRoom, 1);
}

TEST_F(TitleTest, TitleScreen) {
  std::string wire = Enter(" 1\r" + std::string(kQuit));
  std::string title = wire.substr(0, wire.find("Press "));
  term::Screen shown;
  term::AnsiInterpreter ansi(shown);
  ansi.Feed(title);

  auto text = [&](int row, int column, size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i)
      t.push_back(static_cast<char>(shown.CharAt(row, column + i)));
    return t;
  };
  EXPECT_EQ(text(7, 48, 7), "anterro");
  EXPECT_EQ(shown.At(7, 48).attr.foreground, 4);
  EXPECT_EQ(text(14, 36, 9), "Presents:");
  EXPECT_EQ(text(15, 36, 9), " Vorrel! ");
  EXPECT_EQ(shown.At(15, 37).attr.background, 7);
  EXPECT_EQ(text(16, 35, 11), "Version 2.3");
  EXPECT_EQ(text(18, 31, 19), "Our banner line one");
  EXPECT_EQ(text(19, 37, 7), "and two");
  EXPECT_EQ(shown.At(18, 31).attr.foreground, 12);

  // The monogram: block characters only, inside its area, in blue.
  int blocks = 0;
  for (int row = 1; row <= 13; ++row)
    for (int column = 1; column <= 80; ++column) {
      uint8_t ch = shown.CharAt(row, column);
      if (ch == ' ' || (row == 7 && column >= 48 && column <= 54)) continue;
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
      EXPECT_TRUE(ch == 219 || ch == 220 || ch == 223);
      EXPECT_GE(column, 27);
      EXPECT_LE(column, 53);
      EXPECT_EQ(shown.At(row, column).attr.foreground, 1);
      ++blocks;
    }
  EXPECT_GT(blocks, 40);
  for (int row : {13, 17, 20, 21}) EXPECT_EQ(shown.CharAt(row, 40), 219) << row;
  EXPECT_EQ(random.seeds, 1);
}

TEST_F(TitleTest, SaveHookRewritesTheLoadedMaze) {
  Enter(" 1\r" + std::string(kQuit));
  const size_t header_at = test_support::RoomFieldAt(test_support::kHeaderRecord, 0);
  std::string header = ReadFile("1.MAZ").substr(header_at);
  g.Maze.Contents[2] = -3;
  s.SaveMazeState();
  std::string saved = ReadFile("1.MAZ");
  EXPECT_EQ(saved.substr(header_at), header);
  EXPECT_EQ(saved[test_support::RoomFieldAt(2, 6)], static_cast<char>(-3));
}

// The sysop saved the maze again in the editor while this game played it:
// the game's save would put old passages under the editor's header.
TEST_F(TitleTest, SaveHookLeavesAMazeTheEditorSavedMeanwhile) {
  Enter(" 1\r" + std::string(kQuit));
  mazefile::RoomTable edited = SmallMaze();
  edited.StartRoom = 5;
  WriteRoomFile(1, edited);
  const std::string before = ReadFile("1.MAZ");
  g.Maze.Contents[2] = -3;
  Sent();
  s.SaveMazeState();
  EXPECT_EQ(ReadFile("1.MAZ"), before);
  EXPECT_NE(Sent().find("it was not saved"), std::string::npos);
}

}  // namespace
