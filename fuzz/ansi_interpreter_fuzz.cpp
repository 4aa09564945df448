// The ANSI interpreter under arbitrary caller bytes.
//
// Checks: the cursor stays on the screen (column 81 is the pending wrap),
// the scrolling window is never moved by the bytes, and feeding the same
// bytes in two pieces leaves exactly the screen that one piece leaves.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "fuzz/fuzz_check.h"
#include "term/ansi_interpreter.h"
#include "term/screen.h"

namespace {

void CheckSane(const term::Screen& screen) {
  FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= term::kRows);
  FUZZ_CHECK(screen.Column() >= 1 && screen.Column() <= term::kColumns + 1);
  FUZZ_CHECK(screen.WindowTop() == 1 && screen.WindowBottom() == 23);
  term::Attribute a = screen.CurrentAttribute();
  FUZZ_CHECK(a.foreground <= 15 && a.background <= 7);
}

// A blank screen as the door keeps it (the status lines stay put), built
// once: copying it is cheaper than building two screens every run.
const term::Screen& Fresh() {
  static const term::Screen fresh = [] {
    term::Screen s;
    s.SetWindow(1, 23);
    return s;
  }();
  return fresh;
}

// A row is 80 cells side by side, and a cell is bytes with no padding, so
// one compare of the row's bytes is a compare of its cells, at a fraction of
// the cost of 80 calls under the coverage instrumentation.
static_assert(std::has_unique_object_representations_v<term::Cell>);

bool SameRow(const term::Screen& a, const term::Screen& b, int row) {
  constexpr size_t kRowBytes = sizeof(term::Cell) * term::kColumns;
  return std::memcmp(&a.At(row, 1), &b.At(row, 1), kRowBytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the bytes are split; the rest is the stream.
  size_t split = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  split = std::min(split, bytes.size());

  static term::Screen whole, pieces;
  whole = Fresh();
  term::AnsiInterpreter one(whole);
  one.Feed(bytes);
  CheckSane(whole);

  pieces = Fresh();
  term::AnsiInterpreter two(pieces);
  two.Feed(bytes.substr(0, split));
  CheckSane(pieces);
  two.Feed(bytes.substr(split));
  CheckSane(pieces);

  FUZZ_CHECK(whole.Row() == pieces.Row() && whole.Column() == pieces.Column());
  FUZZ_CHECK(whole.CurrentAttribute() == pieces.CurrentAttribute());
  for (int r = 1; r <= term::kRows; ++r) FUZZ_CHECK(SameRow(whole, pieces, r));
  FUZZ_CHECK(whole.Bells() == pieces.Bells());
  return 0;
}
