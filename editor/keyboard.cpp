// Key waits and the line input of the editor's dialogues.
#include "editor/keyboard.h"

#include <vector>

#include "term/screen_pos.h"

namespace editor {
namespace {

// A line input takes no more than this, as the line input of old did.
constexpr size_t kMaxLineLength = 255;
constexpr int kIdleWaitMs = 250;

}  // namespace

void IdleTurn(Editor& e) {
  if (e.console.Gone()) throw TerminalGone{};
  e.console.Present(e.screen);
  const int fd = e.console.PollFd();
  e.clock.WaitReadable(std::span<const int>(&fd, 1), kIdleWaitMs);
}

void ShowAndHold(Editor& e, int ms) {
  e.console.Present(e.screen);
  const int fd = e.console.PollFd();
  e.clock.WaitReadable(std::span<const int>(&fd, 1), ms);
}

term::Key WaitKey(Editor& e) {
  for (;;) {
    if (auto key = e.console.PollKey()) return *key;
    IdleTurn(e);
  }
}

std::string LineInput(Editor& e, std::string_view prompt) {
  term::Screen& s = e.screen;
  s.Print(prompt);
  s.ShowCursor(true);
  std::string line;
  // Where each echoed character went, so that Backspace can also take back a
  // character that wrapped onto the next row.
  std::vector<term::ScreenPos> echoed;
  for (;;) {
    const term::Key key = WaitKey(e);
    if (key.extended) continue;
    if (key.code == kEnter) break;
    if (key.code == kBackspace || key.code == term::plain::kRubOut) {
      if (line.empty()) continue;
      line.pop_back();
      const term::ScreenPos p = echoed.back();
      echoed.pop_back();
      s.MoveTo(p.Row, p.Column);
      s.PutGlyph(' ');
      s.MoveTo(p.Row, p.Column);
      continue;
    }
    if (key.code < 32 || line.size() >= kMaxLineLength) continue;
    // A glyph past the last column starts a new row, and on the bottom row of
    // the window that scrolls everything echoed so far up by one.
    const bool wraps = s.Column() > term::kColumns;
    const bool scrolls = wraps && s.Row() == s.WindowBottom();
    if (scrolls) {
      for (term::ScreenPos& p : echoed) --p.Row;
    }
    const term::ScreenPos at = wraps ? term::ScreenPos{scrolls ? s.Row() : s.Row() + 1, 1}
                                     : term::ScreenPos{s.Row(), s.Column()};
    s.PutGlyph(key.code);
    echoed.push_back(at);
    line.push_back(static_cast<char>(key.code));
  }
  s.NewLine();
  s.ShowCursor(false);
  return line;
}

}  // namespace editor
