// The caller's screen in thin-line mode: what the door's own bytes say the
// caller should see (interpreted into a Screen), what the caller's terminal
// shows now, and the shortest bytes that take the one to the other.
//
// The door keeps producing its ordinary output; Feed takes it, and Update
// returns only the difference: cursor positions (CUP, CUF, CUB, CR, CR LF,
// BS), SGR, EL, ED 2 and glyphs. Nothing that scrolls or wraps is sent: no
// glyph goes to column 80 of row 25, no line feed leaves row 25, and after a
// glyph in column 80 the cursor is placed afresh, since terminals differ on
// where it rests then.
//
// Until the door first clears the screen, the caller's screen holds what
// the BBS left there and cannot be diffed against; the bytes pass unchanged
// up to that clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/screen.h"

namespace platform {

class ThinScreen {
 public:
  ThinScreen();
  ThinScreen(const ThinScreen&) = delete;
  ThinScreen& operator=(const ThinScreen&) = delete;

  // Takes the door's bytes for the caller; returns what must go out at once
  // (bytes before the first clear, and the update and bell at every BEL).
  std::string Feed(std::string_view bytes);
  // The bytes that make the caller's screen what the door's bytes say.
  std::string Update();
  // Feed and Update in one: the last bytes of a session.
  std::string Finish(std::string_view bytes);

  // What the door's bytes say the caller should see.
  const Screen& Wanted() const { return wanted_; }
  // Whether the first clear has been seen, so updates are differences.
  bool Diffing() const { return diffing_; }

  using Grid = CellGrid;

  // The terminal's cursor and colour as far as the bytes sent so far fix them.
  struct Pen {
    int row = 1, column = 1;
    bool placed = false;  // false: the cursor must be set with CUP before use
    Attribute attr;
    bool attr_known = false;
  };

  // The blanks of each paper and the glyphs of one wanted row.
  struct RowCount {
    std::array<int, 16> by_paper{};  // by background, and by 8 more with blink
    int glyphs = 0;
  };

 private:
  std::string FeedDiffing(std::string_view bytes);

  Screen wanted_;
  AnsiInterpreter ansi_;
  Grid shown_ = kBlankGrid;
  // The wanted rows' versions when the shown screen last matched them and
  // they were counted: a row still at its version needs no look at the
  // next update.
  std::array<uint64_t, kRows> matched_{};
  std::array<RowCount, kRows> counts_;
  RowCount total_;  // the sum of counts_
  Pen pen_;
  bool diffing_ = false;
  // Bytes were fed since the last update: without any, there is nothing to send.
  bool changed_ = false;
  // The last bytes passed on before the first clear, in case its sequence
  // was split between two writes.
  std::string recent_;
};

// Two cells look alike: blanks by their background and blink alone (a
// terminal with bright backgrounds shows blink there), others exactly.
bool LookAlike(const Cell& a, const Cell& b);

}  // namespace platform
