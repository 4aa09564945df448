// Bytes in, Screen edits out, the way an ANSI.SYS-era terminal does it.
//
// Recognised: SGR (0, 1, 5, 7, 30-37, 40-47), CUP/HVP (H, f), CUU/CUD/CUF/CUB
// (A, B, C, D), ED (J; 2J also homes the cursor), EL (K), save and restore
// cursor (s, u); CR, LF, BS, BEL, TAB. Anything else is consumed and ignored.
// Parameters are clamped to the screen, and a sequence split across two
// Feed calls still works.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen);
  void Feed(std::string_view bytes);
  // Drops a half-read sequence and the interpreter's own attributes
  // (bold, reverse), starting again from the screen's current colour.
  void Reset();

 private:
  enum class State { kGround, kEscape, kCsiEntry, kCsiParam, kCsiIgnore, kOsc, kOscEscape };
  void Dispatch(char final);
  void Sgr();
  void ApplyAttribute();
  int Param(size_t i, int missing) const;

  Screen& screen_;
  State state_ = State::kGround;
  std::string params_;  // the parameter bytes of the sequence being read
  bool private_marker_ = false;
  int saved_row_ = 1, saved_column_ = 1;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
};

}  // namespace platform
