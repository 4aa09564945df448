// The thin line: whole scripted games played twice, once with every byte
// sent as it is and once with only the changes, each stream fed into its
// own libvterm terminal: the literal one into a terminal of 24 rows, the
// thin one into terminals of 24 and of 25 rows. Wherever the door waits
// (for a key or a timed pause), at every bell and at the end, rows 1-24 of
// each must show the same characters in the same colours, and row 25 of
// the taller nothing. Then the thin screen's own cases: the clear, the
// bytes before the first clear, the bell, the last cell, the scroll, the
// colour changes, the repaint, and the callers it does not serve.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/terminal.h"
#include "term/cp437.h"
#include "term/thin_screen.h"
#include "tests/game/whole_session.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_machine.h"
#include "tests/support/fake_random.h"

namespace {

using whole_session::DataDir;
using whole_session::ScriptedConsole;

// A hand-advanced clock that marks each wait: the moments the caller's
// screen must be current.
class MarkingClock final : public machine::Clock {
 public:
  MarkingClock(test_support::FakeClock& inner, std::function<void(int)> mark)
      : inner_(inner), mark_(std::move(mark)) {}
  int64_t Now() const override { return inner_.Now(); }
  int64_t EpochSeconds() const override { return inner_.EpochSeconds(); }
  double SecondsSinceMidnight() const override { return inner_.SecondsSinceMidnight(); }
  std::string DateText() const override { return inner_.DateText(); }
  std::string TimeText() const override { return inner_.TimeText(); }
  bool WaitReadable(std::span<const int> fds, int ms) override {
    mark_(0);
    return inner_.WaitReadable(fds, ms);
  }
  void Sleep(int ms) override {
    mark_(ms);
    inner_.Sleep(ms);
  }

 private:
  test_support::FakeClock& inner_;
  std::function<void(int)> mark_;
};

// Where the caller's stream stood at a wait, and what the wait was.
struct Mark {
  size_t at;
  int pause_ms;  // 0: a wait for a key
};

// A key in a script that the sysop presses (F7) rather than the caller.
constexpr char kSysopChats = '\x01';

// A caller who types one key each time the door waits, as a person at a
// keyboard does, and hangs up when the script is done.
class TypingCaller final : public machine::CallerLine {
 public:
  TypingCaller(std::string keys, std::deque<term::Key>& sysop_keys)
      : keys_(std::move(keys)), sysop_keys_(sysop_keys) {}
  void Write(std::string_view bytes) override { sent.append(bytes); }
  int BytesWaiting() override { return released_ > read_ ? 1 : 0; }
  std::optional<uint8_t> ReadByte() override {
    if (released_ <= read_) return std::nullopt;
    return static_cast<uint8_t>(keys_[read_++]);
  }
  bool Carrier() override { return carrier_; }
  void RaiseDtr() override {}
  void Close() override {}
  int PollFd() const override { return -1; }
  // The door waits: the next key arrives, or the caller leaves.
  void Waited() {
    if (released_ > read_) return;
    if (released_ < keys_.size() && keys_[released_] == kSysopChats) {
      sysop_keys_.push_back(term::Extended(term::scan::kF7));
      keys_.erase(released_, 1);
      return;
    }
    if (released_ < keys_.size()) {
      if (keys_[released_] == '\x12' || keys_[released_] == '\x0c')
        repaint_keys.push_back(sent.size());
      ++released_;
    } else {
      carrier_ = false;
    }
  }

  std::string sent;
  // Where the stream stood as each Ctrl+R or Ctrl+L was typed.
  std::vector<size_t> repaint_keys;

 private:
  std::string keys_;
  std::deque<term::Key>& sysop_keys_;
  size_t released_ = 0, read_ = 0;
  bool carrier_ = true;
};

struct Recording {
  std::string bytes;
  std::vector<Mark> marks;
  std::vector<size_t> repaint_keys;
  int status = -1;
};

// One remote call of a whole session, thin or literal.
Recording Play(const std::string& keys, bool thin, bool utf8, double dice) {
  Recording rec;
  TypingCaller* line = nullptr;
  test_support::FakeClock fake{1991, 6, 14, 20, 0, 0};
  MarkingClock clock(fake, [&](int ms) {
    if (!line) return;
    rec.marks.push_back({line->sent.size(), ms});
    if (ms == 0) line->Waited();
  });
  test_support::FakeMachine<ScriptedConsole, test_support::FakeRandom, MarkingClock&> m(clock);
  m.random.fallback = dice;
  ScriptedConsole& console = m.console;
  // A sysop at the console, for the chats.
  console.headless = keys.find(kSysopChats) == std::string::npos;
  door::Session& s = m.s;
  s.OpenLine = [&](const std::string&, int, bool) {
    auto caller = std::make_unique<TypingCaller>(keys, console.keys);
    line = caller.get();
    return std::unique_ptr<machine::CallerLine>(std::move(caller));
  };
  players::PlayerContext p;
  game::Game g(s, p);
  rec.status = door::RunSession(s, [&] {
    door::StartSession(s, {.Argument = "DOOR.CFG", .Utf8Caller = utf8, .ThinWanted = thin});
    players::LoadRoster(s, p);
    players::SessionStartChecks(s, p);
    players::CheckMailbox(s, p);
    game::GameEntry(g);
  });
  if (line) {
    rec.bytes = line->sent;
    rec.repaint_keys = line->repaint_keys;
  }
  return rec;
}

// The caller's terminal: libvterm, 80 columns by 24 or 25 rows, fed UTF-8
// (a CP437 line's codes as the glyphs a PC shows).
class Terminal {
 public:
  explicit Terminal(bool utf8_line, int rows = term::kThinRows)
      : utf8_line_(utf8_line), rows_(rows) {
    vt_ = vterm_new(rows, term::kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.sb_pushline = [](int, const VTermScreenCell*, void* user) {
        ++static_cast<Terminal*>(user)->scrolled;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(std::string_view bytes) {
    std::string utf8;
    for (unsigned char b : bytes) {
      // A CP437 terminal shows every code but its controls as a glyph.
      const bool control = b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D ||
                           b == 0x1B || (b >= 0x20 && b < 0x7F);
      if (utf8_line_ || control) {
        utf8.push_back(static_cast<char>(b));
      } else {
        term::AppendUtf8(utf8, term::Cp437ToUnicode(b));
      }
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
  }

  // One cell as the caller sees it: the glyph, and the PC colours after
  // bold and reverse (a blank shows only its background).
  std::string Look(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    int fg = Index(cell.fg, 7) | (cell.attrs.bold ? 8 : 0);
    int bg = Index(cell.bg, 0);
    if (cell.attrs.reverse) {
      // As the PC's attribute byte: the intensity stays with the foreground.
      int swapped_fg = bg | (fg & 8);
      bg = fg & 7;
      fg = swapped_fg;
    }
    std::string out;
    term::AppendUtf8(out, ch);
    if (ch == U' ') return out + "/bg" + std::to_string(bg);
    return out + "/" + std::to_string(fg) + "," + std::to_string(bg) +
           (cell.attrs.blink ? ",blink" : "");
  }
  int Rows() const { return rows_; }
  std::string Text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= term::kColumns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
        term::AppendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
      }
      out += "\n";
    }
    return out;
  }

  int scrolled = 0;

 private:
  static int Index(const VTermColor& c, int fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx & 7;
    return -1;  // the door never sends RGB
  }

  bool utf8_line_;
  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
};

// The first cell of rows 1-24 where the two terminals differ, or a glyph
// on a taller thin terminal's row 25; "" when there is none.
std::string FirstDifference(const Terminal& literal, const Terminal& thin) {
  for (int r = 1; r <= thin.Rows(); ++r) {
    for (int c = 1; c <= term::kColumns; ++c) {
      const std::string want = r <= term::kThinRows ? literal.Look(r, c) : " ";
      const std::string got = r <= term::kThinRows ? thin.Look(r, c) : thin.Look(r, c).substr(0, 1);
      if (want != got) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": literal " + want +
               ", thin " + got + "\nliteral:\n" + literal.Text() + "thin (" +
               std::to_string(thin.Rows()) + " rows):\n" + thin.Text();
      }
    }
  }
  return "";
}

// Where a recording's stream stood at each of its waits.
std::vector<size_t> CutPoints(const Recording& r) {
  std::vector<size_t> cuts;
  for (const Mark& m : r.marks) cuts.push_back(m.at);
  return cuts;
}

// Just after each bell of a stream.
std::vector<size_t> Bells(const std::string& bytes) {
  std::vector<size_t> at;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\a') at.push_back(i + 1);
  }
  return at;
}

// Plays both streams up to each pair of points and compares, the thin one
// on a terminal of `thin_rows`.
void CompareAt(const Recording& literal, const Recording& thin, const std::vector<size_t>& lit_at,
               const std::vector<size_t>& thin_at, bool utf8, int thin_rows,
               const std::string& what) {
  ASSERT_EQ(lit_at.size(), thin_at.size()) << what;
  Terminal lt(utf8), tt(utf8, thin_rows);
  size_t lp = 0, tp = 0;
  for (size_t i = 0; i < lit_at.size(); ++i) {
    lt.Feed(std::string_view(literal.bytes).substr(lp, lit_at[i] - lp));
    tt.Feed(std::string_view(thin.bytes).substr(tp, thin_at[i] - tp));
    lp = lit_at[i];
    tp = thin_at[i];
    const std::string diff = FirstDifference(lt, tt);
    ASSERT_TRUE(diff.empty()) << what << " " << i + 1 << " of " << lit_at.size() << ", " << diff;
  }
  lt.Feed(std::string_view(literal.bytes).substr(lp));
  tt.Feed(std::string_view(thin.bytes).substr(tp));
  const std::string diff = FirstDifference(lt, tt);
  EXPECT_TRUE(diff.empty()) << what << ": at the end of the session, " << diff;
}

// Room 2 of the little row holds monster 1, for a fight on the way east.
void PutMonsterInRoomTwo(const DataDir& dir) {
  std::string maze = dir.Read("1.MAZ");
  machine::PutInt16(maze, test_support::RoomFieldAt(2, 6), 1);
  dir.Write("1.MAZ", maze);
}

// `count` more players after OLD TIMER, each with a character in maze 1.
void AddPlayers(const DataDir& dir, int count) {
  std::string file = dir.Read(players::kPlayerFileName);
  for (int i = 1; i <= count; ++i) {
    players::PlayerRecord p;
    p.PlayerName = machine::PadRight("PLAYER " + std::to_string(i), 20);
    p.MazeInPlay = 1;
    p.Points = static_cast<float>(i * 10);
    p.Strength = 12;
    p.HitPoints = 40;
    p.WeaponName = "Dagger";
    p.ArmourName = "Leathr";
    p.HealthRate = 20;
    p.LastPlayDate = "01-01-1990";
    file += players::EncodePlayer(p);
  }
  dir.Write(players::kPlayerFileName, file);
}

struct Game {
  const char* name;
  std::string keys;
  bool monster = false;
  bool utf8 = false;
  bool expect_pauses = false;
  double dice = 0.0;  // every draw of the random source
  int players = 0;    // more players in the roster
};

// A chat of `lines` lines from the caller at the command prompt, long
// enough to scroll the screen, then Esc.
std::string ChatLines(int lines) {
  std::string keys(1, kSysopChats);
  for (int i = 1; i <= lines; ++i) keys += "line " + std::to_string(i) + "\r";
  return keys + "\x1b";
}

// New player, mailbox, maze list, then the game's own keys.
const std::string kStart = "\r nn 1\r";

void PrintTo(const Game& game, std::ostream* os) {
  *os << game.name;
}

// A fight the caller wins (every blow lands) and one the monster wins. The
// start faces any way: the caller turns and tries each until he meets it.
const std::string kFight = kStart + "68686868" + std::string(60, 'F') + "Q" + std::string(8, ' ');

const Game kGames[] = {
    {"a win with a letter sent",
     kStart + "6MOLD TIMER\rHello there\rline two\rline three\ry888" + std::string(8, ' ')},
    {"a fight won", kFight, true, false, true, 0.99},
    {"a fight lost", kFight, true},
    {"the mailbox read again, and the scoreboard", kStart + "CP   Q" + std::string(8, ' ')},
    // The instructions scroll a terminal that gets every byte; the thin one
    // is redrawn instead.
    {"the instructions", "\r y" + std::string(14, ' ') + "n 1\r6Q" + std::string(8, ' ')},
    {"a caller who hangs up mid-game", kStart + "66H"},
    {"a win on a UTF-8 line", kStart + "6MOLD TIMER\rHi\r\ry888" + std::string(8, ' '), false,
     true},
    {"a fight on a UTF-8 line", kFight, true, true, true, 0.99},
    // Two pages: the first ends on the last row of a 24-row terminal.
    {"the player list of two pages", kStart + "P  Q" + std::string(8, ' '), false, false, false,
     0.0, 30},
    {"a chat that scrolls", kStart + ChatLines(30) + "Q" + std::string(8, ' ')},
};

class ThinGames : public ::testing::TestWithParam<Game> {};

TEST_P(ThinGames, CallerSeesTheSameScreenAtEveryWait) {
  const Game& game = GetParam();
  Recording literal, thin;
  {
    DataDir dir;
    if (game.monster) PutMonsterInRoomTwo(dir);
    AddPlayers(dir, game.players);
    literal = Play(game.keys, false, game.utf8, game.dice);
  }
  {
    DataDir dir;
    if (game.monster) PutMonsterInRoomTwo(dir);
    AddPlayers(dir, game.players);
    thin = Play(game.keys, true, game.utf8, game.dice);
  }
  ASSERT_EQ(literal.status, thin.status);
  ASSERT_EQ(literal.marks.size(), thin.marks.size()) << "the two sessions went different ways";
  ASSERT_FALSE(literal.marks.empty());
  int pauses = 0;
  for (const Mark& m : literal.marks) pauses += m.pause_ms >= 400;
  if (game.expect_pauses) {
    EXPECT_GT(pauses, 0) << "no timed pause in " << game.name;
  }

  for (int rows : {24, 25}) {
    const std::string what = std::string(game.name) + " on " + std::to_string(rows) + " rows, ";
    CompareAt(literal, thin, CutPoints(literal), CutPoints(thin), game.utf8, rows, what + "wait");
    CompareAt(literal, thin, Bells(literal.bytes), Bells(thin.bytes), game.utf8, rows,
              what + "bell");
  }
}

INSTANTIATE_TEST_SUITE_P(WholeSessions, ThinGames, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<Game>& info) {
                           std::string n;
                           for (char c : std::string(info.param.name))
                             n.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return n;
                         });

// A chat line on a full screen costs the caller about what it costs
// literally: the screen scrolls with a line feed at its bottom row, and only
// the new row is written, never the rows the scroll moved.
TEST(ThinLine, AChatScrollsTheScreenRatherThanRedrawingIt) {
  constexpr int kLines = 40;
  // What the chat adds to a session that quits at once.
  auto chat_bytes = [&](bool thin) {
    auto session = [&](const std::string& chat) {
      DataDir dir;
      return Play(kStart + chat + "Q" + std::string(8, ' '), thin, false, 0.0).bytes.size();
    };
    return session(ChatLines(kLines)) - session("");
  };
  const size_t literal = chat_bytes(false), thin = chat_bytes(true);
  std::printf("a chat of %d lines: literal %zu bytes, thin %zu\n", kLines, literal, thin);
  // The scroll (a move to the bottom and a line feed) and the new row's
  // place and erase: 15 bytes a line.
  EXPECT_LE(thin, literal + kLines * 16);
}

// Ctrl+R and Ctrl+L at any prompt draw the caller's whole screen afresh,
// in both modes and on terminals of both heights: whatever line noise or
// the terminal itself did to the screen, at the next wait it shows what a
// clean 24-row terminal shows. The noise goes in as each key is typed: a
// clear and a home, a colour left on, stray glyphs, a cursor moved off.
TEST(ThinLine, CtrlRAndCtrlLRepaintTheCallersScreen) {
  const std::string noise = "\x1b[44m\x1b[2J\x1b[1;33m\x1b[7;40Hline noise\xb0\xb1\x1b[3;3H";
  // At the command prompt, at the player list's page pause and at its end,
  // and in the middle of typing a mail's recipient.
  const std::string keys =
      kStart + "\x12P\x0c \x12 M\x0cOLD\x12 TIMER\rHi\r\ry" + "Q" + std::string(8, ' ');
  for (bool thin : {false, true}) {
    DataDir dir;
    AddPlayers(dir, 30);
    const Recording rec = Play(keys, thin, false, 0.0);
    ASSERT_EQ(rec.repaint_keys.size(), 5u);
    for (int rows : {24, 25}) {
      SCOPED_TRACE(std::string(thin ? "thin" : "literal") + " on " + std::to_string(rows) +
                   " rows");
      Terminal clean(false), noisy(false, rows);
      size_t fed = 0;
      auto feed = [&](size_t to) {
        const std::string_view part = std::string_view(rec.bytes).substr(fed, to - fed);
        clean.Feed(part);
        noisy.Feed(part);
        fed = to;
      };
      for (size_t k = 0; k < rec.repaint_keys.size(); ++k) {
        feed(rec.repaint_keys[k]);
        noisy.Feed(noise);
        // The first wait after the key was read.
        size_t wait = rec.bytes.size();
        for (const Mark& m : rec.marks) {
          if (m.pause_ms == 0 && m.at > rec.repaint_keys[k]) {
            wait = m.at;
            break;
          }
        }
        feed(wait);
        EXPECT_EQ(FirstDifference(clean, noisy), "") << "after repaint key " << k + 1;
      }
      // The door's bytes go on from the repainted screen as from the one
      // they drew (a taller terminal scrolls them at its own bottom row).
      if (rows == term::kThinRows) {
        feed(rec.bytes.size());
        EXPECT_EQ(FirstDifference(clean, noisy), "") << "at the end of the session";
      }
    }
  }
}

// A caller whose screen is written to the end of its rows and then
// cleared by the door in mid-session: the thin update after the clear is a
// short one, and the screens agree.
TEST(ThinScreen, ClearedScreenAgrees) {
  std::string literal = "\x1b[2J\x1b[H\x1b[0;1;33;44m";
  for (int r = 1; r <= 24; ++r) literal += std::string(80, static_cast<char>('A' + r % 26));
  literal += "\x1b[0;37;40m";
  term::ThinScreen thin;
  std::string sent = thin.Finish(literal);
  const std::string cleared = "\x1b[2J\x1b[H\x1b[0;32;40m\x1b[12;30HCleared";
  const std::string update = thin.Finish(cleared);
  sent += update;
  EXPECT_NE(update.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(update.size(), 40u);
  Terminal lt(false), tt(false);
  lt.Feed(literal + cleared);
  tt.Feed(sent);
  EXPECT_EQ(FirstDifference(lt, tt), "");
  EXPECT_EQ(tt.scrolled, 0);
}

// Before the door first clears the screen it holds what the BBS left there:
// the bytes go out as they are, and a bell still rings at once.
TEST(ThinScreen, PassesBytesUntilTheFirstClear) {
  term::ThinScreen thin;
  EXPECT_EQ(thin.Feed("Hello\r\n\a"), "Hello\r\n\a");
  EXPECT_EQ(thin.Update(), "");
  // A clear split between two writes still counts.
  EXPECT_EQ(thin.Feed("x\x1b["), "x\x1b[");
  EXPECT_EQ(thin.Feed("2J\x1b[Hnew"), "2J");
  EXPECT_TRUE(thin.Diffing());
  const std::string update = thin.Update();
  EXPECT_NE(update.find("new"), std::string::npos) << update;
}

// A bell rings on an up-to-date screen: what came before it goes first.
TEST(ThinScreen, BellComesAfterTheTextBeforeIt) {
  term::ThinScreen thin;
  thin.Feed("\x1b[2J\x1b[H");
  thin.Update();
  const std::string out = thin.Feed("\x1b[5;1HOuch!\a more");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\a');
  EXPECT_NE(out.find("Ouch!"), std::string::npos);
  EXPECT_EQ(out.find("more"), std::string::npos);
  // What follows the bell goes with the next update.
  EXPECT_NE(thin.Update().find("more"), std::string::npos);
}

// The caller's screen is the 24 rows every caller has: a place on row 25
// is one on row 24, as on a 24-row terminal. No glyph goes to the last
// cell of row 24, which would scroll such a terminal (a blank there is
// cleared with EL), and a taller terminal's row 25 stays blank.
TEST(ThinScreen, NeverWritesTheLastCell) {
  term::ThinScreen thin;
  std::string sent = thin.Finish("\x1b[2J\x1b[H\x1b[25;76HLAST!");
  EXPECT_NE(sent.find("\x1b[24;76H"), std::string::npos) << sent;
  EXPECT_NE(sent.find("LAST"), std::string::npos) << sent;
  EXPECT_EQ(sent.find('!'), std::string::npos) << sent;
  sent += thin.Finish("\x1b[0;44m\x1b[25;1H\x1b[K\x1b[0m\x1b[1;1H");
  for (int rows : {24, 25}) {
    Terminal tt(false, rows);
    tt.Feed(sent);
    EXPECT_EQ(tt.Look(24, 80), " /bg4") << rows;  // ANSI colour 4, blue
    EXPECT_EQ(tt.scrolled, 0) << rows;
    if (rows == 25) {
      EXPECT_EQ(tt.Text().substr(24 * 81), std::string(80, ' ') + "\n");
    }
  }
}

// A blank shows its background, and on terminals with bright backgrounds
// its blink too: a change of either is sent, a change of foreground is not.
TEST(ThinScreen, BlanksDifferByBackgroundAndBlink) {
  term::ThinScreen thin;
  thin.Finish("\x1b[2J\x1b[H\x1b[0;41m   \x1b[1;1H");
  EXPECT_EQ(thin.Finish("\x1b[0;1;33;41m   \x1b[1;1H"), "");
  EXPECT_EQ(thin.Finish("\x1b[0;5;41m   \x1b[1;1H"), "\x1b[5m   \r");
}

// Colour changes go as the shortest SGR that reaches the colour: the parts
// that changed, or a reset (naming both colours) when bold or blink must go off.
TEST(ThinScreen, ShortestColourChange) {
  struct Case {
    const char* from;
    const char* to;
    const char* sent;
  };
  const Case cases[] = {
      {"\x1b[0;1;33;40m", "\x1b[0;1;31;40m", "\x1b[31m"},
      {"\x1b[0;33;40m", "\x1b[0;1;33;40m", "\x1b[1m"},
      {"\x1b[0;1;33;40m", "\x1b[0;33;40m", "\x1b[0;33;40m"},
      {"\x1b[0;1;5;37;41m", "\x1b[0;37;40m", "\x1b[0;37;40m"},
      {"\x1b[0;32;40m", "\x1b[0;1;36;44m", "\x1b[1;36;44m"},
      {"\x1b[0;30;47m", "\x1b[0;1;5;33;41m", "\x1b[1;5;33;41m"},
  };
  for (const Case& c : cases) {
    term::ThinScreen thin;
    thin.Finish(std::string("\x1b[2J\x1b[H") + c.from + "A");
    EXPECT_EQ(thin.Finish(std::string(c.to) + "B"), std::string(c.sent) + "B")
        << c.from << " to " << c.to;
  }
}

// Plain callers and callers of no stated mode have no cursor positioning:
// they get every byte as before, and the sysop learns why on standard error.
TEST(ThinLine, IgnoredWithoutColourMode) {
  for (const char* mode : {"MONO", "NEITHER"}) {
    SCOPED_TRACE(mode);
    const std::string keys = kStart + "6Q" + std::string(8, ' ');
    auto play = [&](bool thin) {
      DataDir dir;
      std::string drop = dir.Read("DROP.TXT");
      drop.replace(drop.find("COLOR"), 5, mode);
      dir.Write("DROP.TXT", drop);
      return Play(keys, thin, false, 0.0);
    };
    const Recording literal = play(false);
    ::testing::internal::CaptureStderr();
    const Recording thin = play(true);
    const std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(thin.bytes, literal.bytes);
    EXPECT_NE(note.find("--thin (THIN=1) is ignored"), std::string::npos) << note;
  }
}

}  // namespace
