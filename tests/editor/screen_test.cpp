// The editor's screens and the cursor: golden screens of the title page, the
// empty grid, a placement menu, the command list and the maze check, and the moves with
// Write and Pen.
#include <gtest/gtest.h>

#include "editor/grid.h"
#include "editor_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_random.h"

namespace editor_test {
namespace {

using editor::GridPos;
using editor::Side;
using editor::WallCell;

TEST_F(EditorRun, GoldenScreens) {
  struct Case {
    const char* golden;
    Script script;
    bool past_title;
  };
  Script carve_then_menu;
  carve_then_menu.Right(2).Down().Type("M");
  // A start with a passage, and a goal, a monster and a hole out of reach.
  Script check;
  check.Type("S").Right().Type("P").To(50).Type("E").To(51).Type("M1").To(52).Type("U").To(100);
  check.Press(Plain(13)).Press(Extended(term::scan::kAltC));
  const Case cases[] = {
      {"title_page", Script{}, false},
      {"empty_grid", Script{}, true},
      {"monster_menu", carve_then_menu, true},
      {"command_list", Script{}.Press(Extended(term::scan::kAltH)), true},
      {"maze_check", check, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    term::Screen fresh;
    test_support::FakeConsole keys;
    editor::Editor e{fresh, keys, clock, random, dir.string()};
    keys.end_when_keys_run_out = true;
    if (c.past_title) keys.Press(Plain(' '));
    for (Key k : c.script.keys) keys.Press(k);
    EXPECT_THROW(editor::Run(e), test_support::KeysRanOut);
    ExpectGolden(fresh, c.golden);
  }
}

// Every wall cell of the grid (rows 1..23, columns 1..79, not a room cell).
template <typename F>
void ForEachWallCell(F f) {
  for (int r = 1; r <= 23; ++r) {
    for (int c = 1; c <= 79; ++c) {
      if (r % 2 == 0 && c % 2 == 0) continue;
      f(r, c);
    }
  }
}

TEST_F(EditorRun, EdgesRefuseMovesAndTheFrameStaysClosed) {
  Script s;
  // At room 1 up and left do nothing, even with the pen down.
  s.Up().Left();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.cursor.Room(), 1);
  EXPECT_EQ(Row(24).substr(0, 8), "Room: 1 ");
  ForEachWallCell(
      [&](int r, int c) { ASSERT_EQ(screen.CharAt(r, c), editor::kBlock) << r << "," << c; });

  // Carving along the bottom row to room 429, then down and right there.
  Script more;
  more.Type("P").To(419).Type("P").Right(10).Down().Right();
  ASSERT_FALSE(Continue(more));
  EXPECT_EQ(editor.cursor.Room(), 429);
  EXPECT_EQ(Row(24).substr(0, 10), "Room: 429 ");
  for (int c = 1; c <= 79; ++c) {
    EXPECT_EQ(screen.CharAt(23, c), editor::kBlock) << c;
    EXPECT_EQ(screen.CharAt(1, c), editor::kBlock) << c;
  }
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(screen.CharAt(r, 79), editor::kBlock) << r;
}

TEST_F(EditorRun, WriteOnCarvesAndWriteOffWallsUpInBlue) {
  Script s;
  s.Right();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(screen.CharAt(2, 3), ' ');
  EXPECT_EQ(Row(24).substr(0, 8), "Room: 2 ");

  ASSERT_FALSE(Continue(Script{}.Type("w").Left()));
  EXPECT_EQ(screen.CharAt(2, 3), editor::kBlock);
  EXPECT_EQ(screen.At(2, 3).attr, (term::Attribute{1, 0, false}));
  EXPECT_EQ(Row(24).substr(19, 12), "Write is Off");
}

TEST_F(EditorRun, PenUpLeavesEveryWallAsItWas) {
  Script s;
  s.Type("p").Right(5).Down(3).Left(2).Up();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.cursor, (GridPos{3, 4}));
  EXPECT_EQ(Row(24).substr(39, 11), "Pen is Up  ");
  ForEachWallCell(
      [&](int r, int c) { ASSERT_EQ(screen.CharAt(r, c), editor::kBlock) << r << "," << c; });
}

TEST_F(EditorRun, PlainAndExtendedKeysWithTheSameCodeDiffer) {
  // Plain M (77) places a monster and does not move; the right arrow
  // (extended 77) moves and places nothing.
  Script s;
  s.Type("M1").Right();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(editor.cursor.Room(), 2);
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 1}), 'M');
  EXPECT_EQ(editor.MarkerAt(GridPos{1, 2}), ' ');
  // Plain P (80) toggles the pen; the down arrow (extended 80) moves.
  ASSERT_FALSE(Continue(Script{}.Type("P").Down()));
  EXPECT_TRUE(editor.pen_up);
  EXPECT_EQ(editor.cursor.Room(), 41);
  // Plain H and K (72, 75) do nothing.
  ASSERT_FALSE(Continue(Script{}.Type("HK")));
  EXPECT_EQ(editor.cursor.Room(), 41);
}

TEST_F(EditorRun, ShorterRoomNumberLeavesNoStaleDigit) {
  Script s;
  s.Type("P").To(100).Left();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(Row(24).substr(0, 11), "Room: 99   ");
}

TEST_F(EditorRun, CursorFaceBlinksAndTheRoomLeftShowsItsMarker) {
  Script s;
  s.Type("M3").Right();
  ASSERT_FALSE(Run(s));
  EXPECT_EQ(screen.At(2, 4), (term::Cell{2, term::Attribute{15, 0, true}}));
  EXPECT_FALSE(screen.CursorVisible());
  // M, then 9 refused and 3 taken: a cyan M.
  EXPECT_EQ(screen.At(2, 2), (term::Cell{'M', term::Attribute{3, 0, false}}));
}

// A keyboard that stays silent for a while before each key.
class SlowConsole final : public term::Console {
 public:
  bool Headless() const override { return false; }
  void Present(const term::Screen&) override { ++presents; }
  std::optional<Key> PollKey() override {
    if (keys.empty()) throw test_support::KeysRanOut{};
    if (silent < kSilentPolls) {
      ++silent;
      return std::nullopt;
    }
    silent = 0;
    Key k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  int PollFd() const override { return -1; }
  void Suspend(const term::Screen&) override {}
  void Resume() override {}

  static constexpr int kSilentPolls = 4;
  std::vector<Key> keys;
  int silent = 0;
  int presents = 0;
};

TEST(EditorIdle, EveryIdleTurnShowsTheScreenAndWaitsAQuarterSecond) {
  term::Screen screen;
  SlowConsole console;
  test_support::FakeClock clock;
  test_support::FakeRandom random;
  editor::Editor e{screen, console, clock, random, "."};
  // Title page, a move, the abort question answered.
  console.keys = {Plain(' '), Extended(term::scan::kRight), Plain(27), Plain('Y')};
  const double before = clock.now_;
  editor::Run(e);
  // Four silent polls before each of the four keys.
  EXPECT_EQ(console.presents, 16);
  EXPECT_DOUBLE_EQ(clock.now_ - before, 16 * 0.25);
}

}  // namespace
}  // namespace editor_test
