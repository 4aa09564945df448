// The caller's screen in thin-line mode: what the door's own bytes say the
// caller should see (interpreted into a Screen), what the caller's terminal
// shows now, and the shortest bytes that take the one to the other.
//
// The door keeps producing its ordinary output; Feed takes it, and Update
// returns only the difference: cursor positions (CUP, CUF, CUB, CR, CR LF,
// BS), SGR, EL, ED 2, glyphs, and line feeds at the bottom row where the
// door's text scrolled.
//
// Callers have 24 rows or 25, and the door cannot tell which: the screen is
// kept as the 24 rows both show (kThinRows), scrolling at row 24 as a
// 24-row terminal does, and row 25 of a taller terminal stays blank. A
// scroll goes as a move far past the last row (which every terminal stops
// at its own bottom row) and a line feed there, which scrolls the whole
// terminal whatever its height, and the rows it brings up are written
// afresh. Nothing else scrolls or wraps: no glyph goes to column 80 of row
// 24, no line feed leaves it, and after a glyph in column 80 the cursor is
// placed afresh, since terminals differ on where it rests then.
//
// Until the door first clears the screen, the caller's screen holds what
// the BBS left there and cannot be diffed against; the bytes pass unchanged
// up to that clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/ansi_interpreter.h"
#include "term/screen.h"

namespace term {

// The rows of the caller's screen the thin line and a repaint draw.
inline constexpr int kThinRows = 24;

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
  // The bytes that draw the whole wanted screen afresh, whatever the
  // caller's screen shows now (line noise, a terminal that cleared itself).
  std::string Repaint();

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
  // An update; `whole`: from an erased screen only, trusting nothing shown.
  std::string Encode(bool whole);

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
  // The wanted screen's scrolls when the shown one last matched it.
  uint64_t scrolls_ = 0;
  bool diffing_ = false;
  // Bytes were fed since the last update: without any, there is nothing to send.
  bool changed_ = false;
  // The last bytes passed on before the first clear, in case its sequence
  // was split between two writes.
  std::string recent_;
};

// The caller's screen as the door's bytes draw it, for a line that carries
// every byte as it is: kept only so that a repaint has something to draw.
class CallerModel {
 public:
  CallerModel();
  CallerModel(const CallerModel&) = delete;
  CallerModel& operator=(const CallerModel&) = delete;

  void Feed(std::string_view bytes) { ansi_.Feed(bytes); }
  const Screen& Wanted() const { return wanted_; }
  // The bytes that draw the whole screen afresh and leave the cursor and
  // the colour where the door's bytes had them, so that its next bytes go
  // on as if nothing had been sent between.
  std::string Repaint() const;

 private:
  Screen wanted_;
  AnsiInterpreter ansi_;
};

// Two cells look alike: blanks by their background and blink alone (a
// terminal with bright backgrounds shows blink there), others exactly.
bool LookAlike(const Cell& a, const Cell& b);

}  // namespace term
