// The thin line under arbitrary door output (pictures are the sysop's files).
//
// The thin bytes go into a terminal of their own (a Screen behind an ANSI
// interpreter). After every update the terminal must look like the wanted
// screen, cell for cell, but for the last cell of row 25, which is never
// written; and once the first clear has been seen its cursor must be where
// the wanted screen has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen.h"
#include "platform/thin_screen.h"

namespace {

void CheckAlike(const platform::ThinScreen& thin, const platform::Screen& terminal) {
  const platform::Screen& wanted = thin.Wanted();
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kColumns; ++c) {
      if (r == platform::kRows && c == platform::kColumns) continue;
      FUZZ_CHECK(platform::LookAlike(wanted.At(r, c), terminal.At(r, c)));
    }
  }
  if (thin.Diffing()) {
    FUZZ_CHECK(terminal.Row() == wanted.Row());
    FUZZ_CHECK(std::min(terminal.Column(), platform::kColumns) ==
               std::min(wanted.Column(), platform::kColumns));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: whether the door starts with a clear (bit 0) and the
  // length of the pieces the stream is fed in.
  const bool clear_first = data[0] & 1;
  const size_t piece = std::max<size_t>(1, data[0] >> 1);
  std::string stream = clear_first ? "\x1b[2J\x1b[H" : "";
  stream.append(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::ThinScreen thin;
  platform::Screen terminal;
  platform::AnsiInterpreter ansi(terminal);
  for (size_t at = 0; at < stream.size(); at += piece) {
    const std::string_view part = std::string_view(stream).substr(at, piece);
    const std::string sent = thin.Finish(part);
    ansi.Feed(sent);
    CheckAlike(thin, terminal);
  }
  return 0;
}
