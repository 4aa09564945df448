// The ANSI interpreter under arbitrary caller bytes.
//
// Checks: the cursor stays on the screen (column 81 is the pending wrap),
// the scrolling window is never moved by the bytes, and feeding the same
// bytes in two pieces leaves exactly the screen that one piece leaves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen.h"

namespace {

void CheckSane(const platform::Screen& screen) {
  FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= platform::kRows);
  FUZZ_CHECK(screen.Column() >= 1 && screen.Column() <= platform::kColumns + 1);
  FUZZ_CHECK(screen.WindowTop() == 1 && screen.WindowBottom() == 23);
  platform::Attribute a = screen.CurrentAttribute();
  FUZZ_CHECK(a.foreground <= 15 && a.background <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the bytes are split; the rest is the stream.
  size_t split = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  split = std::min(split, bytes.size());

  platform::Screen whole;
  whole.SetWindow(1, 23);  // as the door keeps it: the status lines stay put
  platform::AnsiInterpreter one(whole);
  one.Feed(bytes);
  CheckSane(whole);

  platform::Screen pieces;
  pieces.SetWindow(1, 23);
  platform::AnsiInterpreter two(pieces);
  two.Feed(bytes.substr(0, split));
  CheckSane(pieces);
  two.Feed(bytes.substr(split));
  CheckSane(pieces);

  FUZZ_CHECK(whole.Row() == pieces.Row() && whole.Column() == pieces.Column());
  FUZZ_CHECK(whole.CurrentAttribute() == pieces.CurrentAttribute());
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kColumns; ++c) FUZZ_CHECK(whole.At(r, c) == pieces.At(r, c));
  }
  FUZZ_CHECK(whole.Bells() == pieces.Bells());
  return 0;
}
