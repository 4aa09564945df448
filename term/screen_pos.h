// A place on the 80x25 screen, rows and columns counted from 1, as the
// cursor sequences and the display files' art count them.
#pragma once

namespace term {

struct ScreenPos {
  int Row = 1;
  int Column = 1;
  constexpr bool operator==(const ScreenPos&) const = default;
};

}  // namespace term
