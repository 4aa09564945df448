// The sysop's screen shows what the caller sees: rows 1-23 of the local
// screen model against a 24-row libvterm fed every byte the caller got,
// cell for cell (glyph, and the colours a PC would show), at every prompt
// of whole sessions and once the closing banner is complete; and a plain
// caller's play screen, whose values must sit behind their labels.
#include <gtest/gtest.h>
#include <vterm.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "term/cp437.h"
#include "term/key.h"
#include "tests/game/whole_session.h"
#include "tests/support/fake_random.h"

namespace {

constexpr int kCallerRows = 24;  // unless a test says 25
constexpr int kCompared = 23;    // rows 24 and 25 are the sysop's status line
constexpr char kSysopChats = '\x01';
constexpr char kSysopShells = '\x02';
constexpr char kSysopReturns = '\x03';  // F10

struct Shown {
  char32_t glyph;
  int fg, bg;  // PC colours: 0..15, 0..7
  bool blink;
  bool operator==(const Shown& o) const {
    // A blank's foreground is never seen.
    if (glyph == U' ' && o.glyph == U' ') return bg == o.bg;
    return glyph == o.glyph && fg == o.fg && bg == o.bg && blink == o.blink;
  }
};

// ANSI colour order (red 1, yellow 3, blue 4) to the PC's (blue 1, red 4, brown 6).
int PcColour(int ansi) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[ansi & 7];
}

// The caller's terminal: an ANSI-BBS terminal shows the PC glyph of every
// code but the controls it acts on.
class CallerTerminal {
 public:
  explicit CallerTerminal(int rows = kCallerRows)
      : rows_(rows), vt_(vterm_new(rows, term::kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~CallerTerminal() { vterm_free(vt_); }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  void Feed(std::string_view bytes) {
    std::string utf8;
    for (unsigned char b : bytes) {
      if (b == 7 || b == 8 || b == 10 || b == 13 || b == 27 || (b >= 32 && b < 127)) {
        utf8.push_back(static_cast<char>(b));
      } else {
        term::AppendUtf8(utf8, term::Cp437ToUnicode(b));
      }
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
  }

  Shown At(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : PcColour(cell.fg.indexed.idx);
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : PcColour(cell.bg.indexed.idx);
    if (cell.attrs.bold) fg |= 8;
    if (cell.attrs.reverse) std::swap(fg, bg);
    char32_t glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    return Shown{glyph, fg, bg & 7, cell.attrs.blink != 0};
  }

  int Rows() const { return rows_; }

  // The caller's cursor row, 1-based.
  int CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
  }

  std::string Row(int row) const {
    std::string out;
    for (int c = 1; c <= term::kColumns; ++c) term::AppendUtf8(out, At(row, c).glyph);
    return out;
  }

 private:
  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
};

Shown LocalAt(const term::Screen& s, int row, int column) {
  const term::Cell& c = s.At(row, column);
  return Shown{term::Cp437ToUnicode(c.ch), c.attr.foreground, c.attr.background, c.attr.blink};
}

std::string LocalRow(const term::Screen& s, int row) {
  std::string out;
  for (int c = 1; c <= term::kColumns; ++c) term::AppendUtf8(out, LocalAt(s, row, c).glyph);
  return out;
}

// The rows that differ, both versions, for the failure message; empty when
// alike. A trapped error's own line differs by design: the sysop's says
// "IN LINE", in white on green.
std::string Differences(const term::Screen& local, const CallerTerminal& caller) {
  std::string out;
  for (int r = 1; r <= kCompared; ++r) {
    if (LocalRow(local, r).starts_with("Error ") && caller.Row(r).starts_with("Error ")) continue;
    for (int c = 1; c <= term::kColumns; ++c) {
      if (LocalAt(local, r, c) == caller.At(r, c)) continue;
      Shown l = LocalAt(local, r, c), k = caller.At(r, c);
      out += "row " + std::to_string(r) + " from column " + std::to_string(c) + " (local colour " +
             std::to_string(l.fg) + "/" + std::to_string(l.bg) + ", caller's " +
             std::to_string(k.fg) + "/" + std::to_string(k.bg) +
             ")\n  local:  " + LocalRow(local, r) + "\n  caller: " + caller.Row(r) + "\n";
      break;
    }
  }
  return out;
}

// The caller's line: a script of keys, then a hang-up. From the first
// clear screen on (the start-up's questions come before it, and the
// sysop's copy of them starts a row higher by design) the screens are
// compared each time the door takes a key with nothing left unsent, and
// when the banner's last text has gone out. A caller's cursor on row 24
// (a page pause after 23 lines) has no row in the sysop's 23-row window,
// which must scroll there; such prompts are not compared. The banner's
// own pause always is.
class ComparingLine final : public machine::CallerLine {
 public:
  ComparingLine(std::string keys, const door::Session& s, int rows = kCallerRows)
      : keys_(std::move(keys)), s_(s), caller_(rows) {}

  void Write(std::string_view bytes) override {
    sent_.append(bytes);
    caller_.Feed(bytes);
    if (!shell_on_text.empty() && bytes.find(shell_on_text) != std::string_view::npos) {
      shell_on_text.clear();
      sysop_keys->push_back(term::Extended(term::scan::kAltD));
    }
    if (bytes.find("\x1b[2J") != std::string_view::npos) cleared_ = true;
    if (sent_.size() >= 13 && sent_.compare(sent_.size() - 13, 13, "reloads . . .") == 0) {
      Compare("the closing banner");
    }
  }
  int BytesWaiting() override {
    // kSysopChats, kSysopShells or kSysopReturns in the script: the sysop
    // presses F7, Alt+D or F10 before the next key.
    const char k = read_ < keys_.size() ? keys_[read_] : 0;
    if ((k == kSysopChats || k == kSysopShells || k == kSysopReturns) && sysop_keys != nullptr) {
      sysop_keys->push_back(term::Extended(k == kSysopChats    ? term::scan::kF7
                                           : k == kSysopShells ? term::scan::kAltD
                                                               : term::scan::kF10));
      ++read_;
      return 0;
    }
    return static_cast<int>(keys_.size() - read_);
  }
  std::optional<uint8_t> ReadByte() override {
    if (read_ >= keys_.size()) {
      carrier_ = false;
      return std::nullopt;
    }
    if (s_.caller.Buffer.empty()) {
      std::vector<std::string> rows;
      for (int r = 1; r <= caller_.Rows(); ++r) rows.push_back(caller_.Row(r));
      prompt_screens.push_back(std::move(rows));
    }
    if (banner_seen && s_.caller.Buffer.empty() && !banner_pause_compared) {
      banner_pause_compared = true;
      Compare("the closing banner's pause");
      banner_pause_rows = prompt_screens.back();
    } else if (cleared_ && !s_.sysop.Handlers.InChat && s_.caller.Buffer.empty() &&
               caller_.CursorRow() <= kCompared) {
      // In a chat the sysop's screen has a line of its own ("press ESC").
      Compare("the prompt before key " + std::to_string(read_ + 1) + " (" +
              std::string(1, keys_[read_]) + ")");
    }
    return static_cast<uint8_t>(keys_[read_++]);
  }
  bool Carrier() override { return carrier_; }
  void RaiseDtr() override {}
  void Close() override {}
  int PollFd() const override { return -1; }

  const std::string& Sent() const { return sent_; }

  int compared = 0;
  bool banner_seen = false;
  bool banner_pause_compared = false;
  std::vector<std::string> banner_pause_rows;   // the caller's rows at that pause
  std::deque<term::Key>* sysop_keys = nullptr;  // the sysop's keyboard
  // The sysop presses Alt+D as soon as this text has been sent, once.
  std::string shell_on_text;
  // The caller's rows (UTF-8) at each prompt with nothing left unsent.
  std::vector<std::vector<std::string>> prompt_screens;

 private:
  void Compare(const std::string& moment) {
    ++compared;
    if (moment == "the closing banner") banner_seen = true;
    std::string diff = Differences(s_.screen, caller_);
    EXPECT_EQ(diff, "") << "the two screens differ at " << moment;
  }

  std::string keys_;
  size_t read_ = 0;
  bool carrier_ = true;
  std::string sent_;
  bool cleared_ = false;
  const door::Session& s_;
  CallerTerminal caller_;
};

struct Game {
  const char* name;
  std::string keys;
  std::vector<const char*> shown;  // texts the caller must have been sent
  // Texts the caller's rows hold at the closing banner's pause (row, text),
  // beside the banner's own, which every game checks.
  std::vector<std::pair<int, const char*>> rows_at_end = {};
  const char* missing = nullptr;  // a display file taken out of the data directory
};

// A new player: the mailbox's pause, instructions no, maze 1, then each
// game; a blank for every pause of the end.
const Game kGames[] = {
    {"walks east into the goal and wins",
     "\r nn 1\r6888" + std::string(6, ' '),
     {"Congradulations - You WON!", "walked out of the maze"}},
    {"looks around, switches the panel off and on, and quits",
     "\r nn 1\r64\r2LLQ" + std::string(6, ' '),
     {"L brings the status panel back"}},
    {"heals, cannot afford the shop, sees the players and the mailbox, and quits",
     "\r nn 1\r6HB0\rP C Q" + std::string(6, ' '),
     {"You are now Healing.", "You cannot afford anything.", "User List",
      "Checking your mailbox..."}},
    // The notice stands above the banner, which covers no remnant of it.
    {"is sent back by the sysop's F10 at the command prompt",
     "\r nn 1\r" + std::string(1, kSysopReturns) + std::string(6, ' '),
     {"has requested that you "},
     {{1, "╔═══════════════════════╡ Vorrel! ╞═══"},
      {20, "              Sysop has requested that you return to Test BBS . . .     "}}},
    // The report stands at the top of the cleared screen, not scrolled away.
    {"asks for the instructions, whose file is missing",
     "\r y" + std::string(6, ' '),
     {"File not found"},
     {{1, "File not found   "}, {2, "Error  53 in line "}},
     "INSTR.VRL"},
    // The report low on the screen (from the win's pause on row 20, a new
    // line first): both screens move up alike, three rows, before it.
    {"wins, whose picture is missing",
     "\r nn 1\r6888" + std::string(6, ' '),
     {"Congradulations - You WON!"},
     {{13, "Congradulations - You WON!"},
      {18, "File not found   "},
      {19, "Error  53 in line  500"}},
     "WINNER.VRL"},
};

TEST(TwoScreens, TheSysopSeesRowsOneToTwentyThreeAsTheCallerDoes) {
  for (int caller_rows : {24, 25})
    for (const Game& game : kGames) {
      SCOPED_TRACE(std::string(game.name) + ", a caller of " + std::to_string(caller_rows) +
                   " rows");
      whole_session::DataDir dir;
      if (game.missing) std::filesystem::remove(game.missing);
      test_support::FakeRandom random;
      whole_session::Call call(random);
      call.console.headless = false;
      ComparingLine* line = nullptr;
      call.s.OpenLine = [&](const std::string&, int, bool) {
        auto l = std::make_unique<ComparingLine>(game.keys, call.s, caller_rows);
        l->sysop_keys = &call.console.keys;
        line = l.get();
        return std::unique_ptr<machine::CallerLine>(std::move(l));
      };
      EXPECT_EQ(call.Run(""), 0);
      ASSERT_NE(line, nullptr);
      EXPECT_TRUE(line->banner_seen);
      EXPECT_TRUE(line->banner_pause_compared);
      EXPECT_GE(line->compared, game.missing ? 2 : 5);
      for (const char* text : game.shown) {
        EXPECT_NE(line->Sent().find(text), std::string::npos) << text;
      }
      const std::vector<std::string>& end = line->banner_pause_rows;
      ASSERT_EQ(end.size(), static_cast<size_t>(caller_rows));
      std::string screen;
      for (const std::string& r : end) screen += r + "\n";
      auto blanks = [](size_t n) { return std::string(n, ' '); };
      EXPECT_EQ(end[20], "Closing the Vorrel! DOOR . . . Are we having fun YET?" + blanks(27))
          << screen;
      EXPECT_EQ(end[21],
                "Returning to Test BBS.  Please wait while the BBS reloads . . ." + blanks(17))
          << screen;
      EXPECT_EQ(end[22], "Press ANY KEY to continue: " + blanks(53)) << screen;
      for (const auto& [row, text] : game.rows_at_end) {
        EXPECT_NE(end[row - 1].find(text), std::string::npos) << "row " << row << "\n" << screen;
      }
    }
}

// Glyphs `column` to `column + width - 1` of a caller's row (UTF-8).
std::string Cells(const std::string& utf8_row, int column, int width) {
  std::string out;
  int col = 1;
  for (size_t i = 0; i < utf8_row.size(); ++col) {
    size_t len = 1;
    auto b = static_cast<uint8_t>(utf8_row[i]);
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      len = 3;
    } else if (b >= 0xC0) {
      len = 2;
    }
    if (col >= column && col < column + width) out += utf8_row.substr(i, len);
    i += len;
  }
  return out;
}

// A plain-mode caller's clear is CR LF CR LF: the title and the play frame
// must still replace whatever the screen held, and the frame land on rows
// 1-23, where the values printed at their fixed places find their labels.
TEST(TwoScreens, APlainCallerSeesWholePicturesAndEachValueBehindItsLabel) {
  whole_session::DataDir dir;
  std::string drop = dir.Read("DROP.TXT");
  drop.replace(drop.find("COLOR"), 5, "MONO");
  dir.Write("DROP.TXT", drop);
  test_support::FakeRandom random;
  whole_session::Call call(random);
  ComparingLine* line = nullptr;
  call.s.OpenLine = [&](const std::string&, int, bool) {
    auto l = std::make_unique<ComparingLine>(
        "\r nn 1\r"
        "Q" +
            std::string(6, ' '),
        call.s);
    line = l.get();
    return std::unique_ptr<machine::CallerLine>(std::move(l));
  };
  EXPECT_EQ(call.Run(""), 0);
  ASSERT_NE(line, nullptr);
  const std::vector<std::string>* play = nullptr;
  const std::vector<std::string>* title = nullptr;
  for (const auto& rows : line->prompt_screens) {
    if (Cells(rows[19], 3, 13) == "Your Command:") play = &rows;
    if (Cells(rows[13], 36, 9) == "Presents:") title = &rows;
  }
  // The title is drawn by position too: nothing of the questions before it
  // shows through.
  ASSERT_NE(title, nullptr) << "no title seen";
  std::string title_text;
  for (const std::string& r : *title) title_text += r + "\n";
  EXPECT_EQ(title_text.find("instructions"), std::string::npos) << title_text;
  EXPECT_EQ(title_text.find("NUM LOCK"), std::string::npos) << title_text;
  ASSERT_NE(play, nullptr) << "no play screen seen";
  const auto& rows = *play;
  std::string screen;
  for (const std::string& r : rows) screen += r + "\n";
  // (row, column of the value, label before it, the value's first glyphs)
  struct Place {
    int row, column;
    const char* label;
    const char* value;
  } places[] = {
      {2, 37, "Points:", "0 "}, {6, 32, "Room:", "1 "},       {7, 32, "Goal:", "4 "},
      {6, 47, "Hits:", ""},     {8, 32, "Weapon:", "Dagger"}, {8, 47, "Armor:", "Leathr"},
      {9, 45, "Facing:", ""},
  };
  for (const Place& p : places) {
    const int width = static_cast<int>(std::string(p.label).size());
    EXPECT_EQ(Cells(rows[p.row - 1], p.column - 1 - width, width), p.label)
        << "row " << p.row << "\n"
        << screen;
    const int vwidth = static_cast<int>(std::string(p.value).size());
    if (vwidth > 0) {
      EXPECT_EQ(Cells(rows[p.row - 1], p.column, vwidth), p.value) << "row " << p.row;
    }
  }
  EXPECT_EQ(Cells(rows[0], 20, 1), "╔") << screen;
}

// A whole session with the sysop at the console, who acts at the script's
// marks (and on `shell_on_text`): what the caller was sent, the shell's
// runs, and the caller's screen as the last command was read (empty when
// no command prompt took a key).
struct SysopSession {
  std::string sent;
  int shell_runs = 0;
  std::string at_last_command;
};

SysopSession RunWithSysop(const std::string& keys, const std::string& shell_on_text = "") {
  whole_session::DataDir dir;
  test_support::FakeRandom random;
  whole_session::Call call(random);
  call.console.headless = false;
  ComparingLine* line = nullptr;
  call.s.OpenLine = [&](const std::string&, int, bool) {
    auto l = std::make_unique<ComparingLine>(keys, call.s);
    l->sysop_keys = &call.console.keys;
    l->shell_on_text = shell_on_text;
    line = l.get();
    return std::unique_ptr<machine::CallerLine>(std::move(l));
  };
  EXPECT_EQ(call.Run(""), 0);
  SysopSession out;
  out.shell_runs = call.shell.runs;
  if (line == nullptr) return out;
  out.sent = line->Sent();
  for (const auto& rows : line->prompt_screens) {
    if (Cells(rows[19], 3, 13) != "Your Command:") continue;
    out.at_last_command.clear();
    for (const std::string& r : rows) out.at_last_command += r + "\n";
  }
  return out;
}

// A chat's lines scroll the play screen on both sides, the sysop's one
// line further: when it is over the screen is whole again, the same on
// both, before the caller's next command.
TEST(TwoScreens, AChatAtTheCommandPromptLeavesThePlayScreenWhole) {
  const SysopSession run =
      RunWithSysop(std::string("\r nn 1\r") + kSysopChats + "hi\x1bQ" + std::string(6, ' '));
  ASSERT_NE(run.sent.find("<Chat Mode Deactivated>"), std::string::npos);
  // The caller's screen as the Q was read: the frame's top row and the prompt.
  const std::string& screen = run.at_last_command;
  ASSERT_NE(screen, "");
  EXPECT_EQ(Cells(screen.substr(0, screen.find('\n')), 20, 1), "╔") << screen;
  EXPECT_EQ(screen.find("Chat Mode"), std::string::npos) << screen;
}

// The drop to the shell clears the sysop's screen and scrolls the
// caller's: once the sysop is back the play screen is whole again, the
// same on both, before the caller's next command; and the caller is told
// the sysop is back before any pause asks for a key, also when the drop
// cut into the prompt while it was drawn on row 20.
TEST(TwoScreens, TheDropToTheShellAtTheCommandPromptLeavesThePlayScreenWhole) {
  struct Case {
    const char* when;
    std::string keys;
    const char* shell_on_text;
  };
  const Case cases[] = {
      {"at the waiting prompt", std::string("\r nn 1\r") + kSysopShells + "Q" + std::string(6, ' '),
       ""},
      // The held pause follows the return and takes the blank.
      {"while the prompt is drawn", "\r nn 1\r Q" + std::string(6, ' '), "Your Command: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const SysopSession run = RunWithSysop(c.keys, c.shell_on_text);
    EXPECT_EQ(run.shell_runs, 1);
    const size_t dropped = run.sent.find("Sysop has dropped to DOS.");
    const size_t back = run.sent.find("Sysop has returned from DOS, You may now resume...");
    EXPECT_NE(dropped, std::string::npos);
    EXPECT_NE(back, std::string::npos);
    EXPECT_EQ(run.sent.find("ANY KEY", dropped), run.sent.find("ANY KEY", back))
        << "no pause between the drop and the return";
    const std::string& screen = run.at_last_command;
    EXPECT_EQ(Cells(screen.substr(0, screen.find('\n')), 20, 1), "╔") << screen;
    EXPECT_EQ(screen.find("Sysop has"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Weapon: Dagger  Armor: Leathr"), std::string::npos) << screen;
  }
}

}  // namespace
