// The console on the sysop's own terminal, drawn through ncurses.
//
// ncurses only draws: keys are read from standard input by hand and decoded
// by the KeyDecoder, so the terminal's bytes never reach ncurses' own input
// handling. A copy of what was last drawn keeps each Present to the cells
// that changed.
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "term/console.h"
#include "term/cp437.h"
#include "term/key_decoder.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace term {
namespace {

// Curses numbers its colours as ANSI does.
static_assert(COLOR_BLUE == AnsiColour(1) && COLOR_RED == AnsiColour(4) &&
              COLOR_YELLOW == AnsiColour(6));

// How long the terminal must stay quiet after an ESC for it to be the Escape key.
constexpr int kEscapeWaitMs = 40;

// Set when the terminal's window changed size. A window made smaller and
// then as large as before loses what it showed (the terminal redraws it
// blank) although its size reads the same at the next Present, so the
// change itself, not only the size, calls for a full redraw.
volatile std::sig_atomic_t window_changed = 0;

void NoteWindowChange(int) {
  window_changed = 1;
}

void WatchWindowSize() {
  struct sigaction sa {};
  sa.sa_handler = NoteWindowChange;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a wait still wakes (poll is never restarted)
  sigaction(SIGWINCH, &sa, nullptr);
}

// The console when there is no terminal to draw on.
class HeadlessConsole final : public TerminalConsole {
 public:
  bool Headless() const override { return true; }
  void Present(const Screen&) override {}
  std::optional<Key> PollKey() override { return std::nullopt; }
  int PollFd() const override { return -1; }
  void Suspend(const Screen&) override {}
  void Resume() override {}
  void SetFooter(std::string_view) override {}
};

class CursesConsole final : public TerminalConsole {
 public:
  // Takes over the terminal; null when curses cannot drive it.
  static std::unique_ptr<CursesConsole> Open();
  ~CursesConsole() override;
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  // A terminal that has gone is no terminal: the Screen is kept, nothing drawn.
  bool Headless() const override { return gone_; }
  bool Gone() const override { return gone_; }
  void Present(const Screen& screen) override;
  std::optional<Key> PollKey() override;
  int PollFd() const override { return gone_ ? -1 : STDIN_FILENO; }
  void Suspend(const Screen& shown) override;
  void Resume() override;
  bool BigEnough() const override { return rows_ >= kRows && columns_ >= kColumns; }
  void SetFooter(std::string_view text) override {
    footer_ = text;
    footer_drawn_ = false;
  }

 private:
  explicit CursesConsole(SCREEN* term) : term_(term) {}
  void SetUpColours();
  void TakeTerminal();
  // Follows a change of the terminal's size; true when it changed.
  bool CheckSize();
  // The curses attributes and colour pair that show a PC attribute.
  std::pair<attr_t, short> CursesLook(const Attribute& a) const;
  void DrawCell(int row, int column, const Cell& cell);
  void DrawFooter();
  // Reads what standard input has without waiting, or up to `wait_ms`.
  bool ReadInput(int wait_ms);
  // The terminal has hung up (or its descriptors fail): from now on nothing
  // is read from it or drawn on it, so no wait can spin on it.
  void LoseTerminal() { gone_ = true; }
  // Draws rows 1 to the cursor's row - 1 of `shown` on the terminal in its
  // normal mode, through terminfo, and leaves the cursor where `shown` has it.
  void DrawPlain(const Screen& shown);

  SCREEN* term_;
  bool suspended_ = false;
  int rows_ = 0, columns_ = 0;
  enum class ColourMode { kNone, kEight, kSixteen } colour_mode_ = ColourMode::kNone;
  // What the terminal shows now; `drawn_valid_` false forces a full redraw.
  std::array<std::array<Cell, kColumns>, kRows> drawn_{};
  bool drawn_valid_ = false;
  uint64_t drawn_version_ = 0;
  int cursor_row_ = 0, cursor_column_ = 0;
  bool cursor_visible_ = true;
  bool bells_seen_ = false;
  uint64_t bells_ = 0;
  KeyDecoder keys_;
  bool gone_ = false;
  std::string footer_;  // row 26, on a terminal that has one
  bool footer_drawn_ = false;
  std::chrono::steady_clock::time_point last_input_{};
};

std::unique_ptr<CursesConsole> CursesConsole::Open() {
  // Only the character type: number formatting must stay "C" for the game's texts.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Ours before newterm, which then leaves SIGWINCH to us: its own handler
  // only tells getch, which is never called here.
  WatchWindowSize();
  SCREEN* term = newterm(nullptr, stdout, stdin);
  if (term == nullptr) return nullptr;
  std::unique_ptr<CursesConsole> console(new CursesConsole(term));
  console->TakeTerminal();
  console->SetUpColours();
  return console;
}

CursesConsole::~CursesConsole() {
  if (!suspended_) {
    curs_set(1);
    endwin();
  }
  delscreen(term_);
}

void CursesConsole::TakeTerminal() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  getmaxyx(stdscr, rows_, columns_);
}

void CursesConsole::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  // Pair 0 is the terminal's default colours; make it the PC's grey on black.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colour_mode_ = ColourMode::kSixteen;
  } else if (COLOR_PAIRS >= 64) {
    colour_mode_ = ColourMode::kEight;
  } else {
    return;
  }
  int foregrounds = colour_mode_ == ColourMode::kSixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      // Grey on black falls on pair 0.
      int pair = bg * foregrounds + (fg ^ 7);
      if (pair == 0) continue;
      short curses_fg = static_cast<short>(AnsiColour(fg) + (fg & 8));
      init_pair(static_cast<short>(pair), curses_fg, static_cast<short>(AnsiColour(bg)));
    }
  }
}

bool CursesConsole::CheckSize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
    // EIO: the terminal was hung up under us.
    if (errno == EIO || errno == ENOTTY || errno == EBADF) LoseTerminal();
    return false;
  }
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  const bool changed = window_changed != 0;
  window_changed = 0;
  if (!changed && ws.ws_row == rows_ && ws.ws_col == columns_) return false;
  resizeterm(ws.ws_row, ws.ws_col);
  getmaxyx(stdscr, rows_, columns_);
  return true;
}

std::pair<attr_t, short> CursesConsole::CursesLook(const Attribute& a) const {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  int fg = a.foreground & 15, bg = a.background & 7;
  switch (colour_mode_) {
    case ColourMode::kSixteen:
      pair = static_cast<short>(bg * 16 + (fg ^ 7));
      break;
    case ColourMode::kEight:
      pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case ColourMode::kNone:
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  if (a.blink) attrs |= A_BLINK;
  return {attrs, pair};
}

void CursesConsole::DrawCell(int row, int column, const Cell& cell) {
  auto [attrs, pair] = CursesLook(cell.attr);
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row - 1, column - 1, &cc);
}

void CursesConsole::DrawFooter() {
  footer_drawn_ = true;
  if (rows_ <= kRows) return;
  move(kRows, 0);
  clrtoeol();
  for (size_t i = 0; i < footer_.size() && static_cast<int>(i) < std::min(columns_, kColumns); ++i)
    DrawCell(kRows + 1, static_cast<int>(i) + 1,
             Cell{static_cast<uint8_t>(footer_[i]), Attribute{0, 7, false}});
}

void CursesConsole::Present(const Screen& screen) {
  if (suspended_ || gone_) return;
  if (CheckSize()) {
    clearok(curscr, TRUE);
    drawn_valid_ = false;
  }
  if (!bells_seen_) {
    bells_ = screen.Bells();
    bells_seen_ = true;
  } else if (screen.Bells() != bells_) {
    bells_ = screen.Bells();
    beep();
  }
  int row = screen.Row(), column = std::min(screen.Column(), kColumns);
  bool visible = screen.CursorVisible();
  if (drawn_valid_ && footer_drawn_ && screen.Version() == drawn_version_ && row == cursor_row_ &&
      column == cursor_column_ && visible == cursor_visible_) {
    return;
  }
  int rows = std::min(rows_, kRows), columns = std::min(columns_, kColumns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.At(r, c);
      if (drawn_valid_ && drawn_[r - 1][c - 1] == cell) continue;
      DrawCell(r, c, cell);
      drawn_[r - 1][c - 1] = cell;
    }
  }
  // The rest of a larger terminal stays blank.
  if (!drawn_valid_) {
    for (int r = 0; r < rows_; ++r) {
      if (r >= kRows) {
        move(r, 0);
        clrtoeol();
      } else if (columns_ > kColumns) {
        move(r, kColumns);
        clrtoeol();
      }
    }
  }
  if (!drawn_valid_ || !footer_drawn_) DrawFooter();
  drawn_valid_ = true;
  drawn_version_ = screen.Version();
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_visible_ = visible;
  if (row <= rows_ && column <= columns_) {
    move(row - 1, column - 1);
    curs_set(visible ? 1 : 0);
  } else {
    curs_set(0);
  }
  if (gone_) return;
  refresh();
}

bool CursesConsole::ReadInput(int wait_ms) {
  if (gone_) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int n = poll(&p, 1, wait_ms);
  if (n <= 0) return false;
  if ((p.revents & (POLLERR | POLLNVAL)) || (p.revents & (POLLHUP | POLLIN)) == POLLHUP) {
    LoseTerminal();
    return false;
  }
  char buf[256];
  ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (got <= 0) {
    // End of file or EIO: the terminal has hung up; a descriptor that polls
    // readable for ever would turn every wait into a spin.
    LoseTerminal();
    return false;
  }
  keys_.Feed(std::string_view(buf, static_cast<size_t>(got)));
  last_input_ = std::chrono::steady_clock::now();
  return true;
}

std::optional<Key> CursesConsole::PollKey() {
  if (suspended_) return std::nullopt;
  if (std::optional<Key> k = keys_.Next()) return k;
  while (ReadInput(0)) {
  }
  // A sequence that has begun is finished here, within a few milliseconds:
  // either its next byte comes or the terminal has gone quiet.
  while (keys_.Pending()) {
    auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - last_input_)
                     .count();
    if (quiet >= kEscapeWaitMs || gone_) {
      keys_.Flush();
      break;
    }
    ReadInput(static_cast<int>(kEscapeWaitMs - quiet));
  }
  return keys_.Next();
}

void CursesConsole::Suspend(const Screen& shown) {
  if (suspended_ || gone_) return;
  curs_set(1);
  endwin();
  suspended_ = true;
  DrawPlain(shown);
}

void CursesConsole::DrawPlain(const Screen& shown) {
  auto put = [](const char* cap) {
    if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) putp(cap);
  };
  const char* move_to = tigetstr("cup");
  auto go = [&](int row, int column) {
    if (move_to != nullptr && move_to != reinterpret_cast<const char*>(-1))
      putp(tiparm(move_to, row - 1, column - 1));
  };
  put(tigetstr("clear"));
  const int last_row = std::min({shown.Row() - 1, rows_, kRows});
  const int columns = std::min(columns_, kColumns);
  for (int r = 1; r <= last_row; ++r) {
    // Only as far as the last cell that is not a plain blank.
    int end = columns;
    while (end > 0 && shown.At(r, end) == Cell{}) --end;
    if (end == 0) continue;
    go(r, 1);
    std::string text;
    for (int c = 1; c <= end; ++c) {
      const Cell& cell = shown.At(r, c);
      if (c == 1 || cell.attr != shown.At(r, c - 1).attr) {
        std::fputs(text.c_str(), stdout);
        text.clear();
        auto [attrs, pair] = CursesLook(cell.attr);
        vid_attr(attrs, pair, nullptr);
      }
      AppendUtf8(text, Cp437ToUnicode(cell.ch));
    }
    std::fputs(text.c_str(), stdout);
    vid_attr(A_NORMAL, 0, nullptr);
  }
  go(std::clamp(shown.Row(), 1, std::max(rows_, 1)),
     std::clamp(shown.Column(), 1, std::max(columns_, 1)));
  std::fflush(stdout);
}

void CursesConsole::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  // Back into program mode; whatever the shell left on the terminal is redrawn over.
  reset_prog_mode();
  TakeTerminal();
  CheckSize();
  clearok(curscr, TRUE);
  drawn_valid_ = false;
  keys_.Flush();
  while (keys_.Next()) {
  }
  refresh();
}

}  // namespace

std::unique_ptr<TerminalConsole> MakeTerminalConsole(bool headless) {
  if (!headless && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (std::unique_ptr<CursesConsole> console = CursesConsole::Open()) return console;
  }
  return std::make_unique<HeadlessConsole>();
}

}  // namespace term
