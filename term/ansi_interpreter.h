// Bytes in, Screen edits out, the way an ANSI.SYS-era terminal does it.
//
// Recognised: SGR (0, 1, 5, 7, 30-37, 40-47), CUP/HVP (H, f), CUU/CUD/CUF/CUB
// (A, B, C, D), ED (J; 2J also homes the cursor), EL (K), save and restore
// cursor (s, u); CR, LF, BS, BEL, TAB. Anything else is consumed and ignored.
// Parameters are clamped to the screen (or to the terminal's rows, when it
// has fewer than the screen), and a sequence split across two Feed calls
// still works.
//
// The parser is a table-driven state machine after Paul Williams' DEC parser:
// each state maps byte ranges to an action and a next state. A DOS-era
// terminal has no C1 controls, so bytes 0x80-0xFF and the C0 codes it does
// not act on are glyphs of the PC character set.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "term/screen.h"

namespace term {

class AnsiInterpreter {
 public:
  // `rows`: the terminal's height, at most kRows. Cursor moves stop at its
  // last row and erases end there, as on a terminal of that size; the
  // screen's window should end there too, so that a line feed scrolls there.
  explicit AnsiInterpreter(Screen& screen, int rows = kRows);
  void Feed(std::string_view bytes);
  // Drops a half-read sequence and the interpreter's own attribute state
  // (reverse), starting again from the screen's current colour.
  void Reset();

  // Parser states; public only so the transition table can name them.
  enum class State : uint8_t {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kCsiEntry,
    kCsiParam,
    kCsiIntermediate,
    kCsiIgnore,
    kString,        // OSC, DCS, SOS, PM, APC: skipped up to BEL or ESC backslash
    kStringEscape,  // ESC seen inside a string
  };
  enum class Action : uint8_t {
    kIgnore,
    kPrint,
    kExecute,
    kClear,
    kPrivateMarker,
    kIntermediate,
    kParam,
    kCsiDispatch,
  };

 private:
  // A parameter left out ("ESC[;5H") is distinct from an explicit 0.
  static constexpr int kMissing = -1;
  static constexpr size_t kMaxParams = 16;

  void Step(uint8_t byte);
  void Execute(uint8_t byte);
  void CsiDispatch(uint8_t final);
  void Sgr();
  void EraseInDisplay(int mode);
  void EraseInLine(int mode);
  void ApplyAttribute();
  void SyncFromScreen();
  int Param(size_t i, int missing) const;
  // The cursor column with the pending-wrap position (81) folded onto 80.
  int CursorColumn() const;

  Screen& screen_;
  int rows_;
  State state_ = State::kGround;
  std::array<int, kMaxParams> params_{};
  size_t param_count_ = 0;
  bool private_marker_ = false;
  bool intermediate_ = false;
  int saved_row_ = 1, saved_column_ = 1;
  // PC colours 0..7 before bold and reverse are applied.
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  // What this interpreter last set on the screen; when the screen's colour
  // differs, someone else changed it and the SGR state restarts from it.
  Attribute applied_{};
  bool synced_ = false;
};

}  // namespace term
