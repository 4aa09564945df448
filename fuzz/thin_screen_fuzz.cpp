// The thin line under arbitrary door output (pictures are the sysop's files).
//
// The thin bytes go into two terminals of their own (a Screen behind an
// ANSI interpreter), one of 24 rows and one of 25. After every update the
// 24-row terminal must look like the wanted screen, cell for cell, but for
// the last cell of row 24, which is never written; once the first clear has
// been seen the 25-row one must too, with nothing but blanks on row 25, and
// the cursor of each must be where the wanted screen has it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_check.h"
#include "term/ansi_interpreter.h"
#include "term/screen.h"
#include "term/thin_screen.h"

namespace {

// Updates a run makes besides those at bells: each may cost a whole screen.
constexpr size_t kMaxUpdates = 16;

// Compares the two screens after each update. A row neither screen has
// changed since it last compared alike still does, so only the rows either
// changed are walked again.
class Alike {
 public:
  FUZZ_UNTRACED void Check(const term::ThinScreen& thin, const term::Screen& terminal) {
    const term::Screen& wanted = thin.Wanted();
    for (int r = 1; r <= term::kThinRows; ++r) {
      Versions now{wanted.RowVersion(r), terminal.RowVersion(r)};
      if (now == checked_[r - 1]) continue;
      CheckRow(r, wanted.Line(r), terminal.Line(r));
      checked_[r - 1] = now;
    }
    if (thin.Diffing()) {
      for (const term::Cell& cell : terminal.Line(term::kRows)) FUZZ_CHECK(cell.ch == ' ');
      FUZZ_CHECK(terminal.Row() == wanted.Row());
      FUZZ_CHECK(std::min(terminal.Column(), term::kColumns) ==
                 std::min(wanted.Column(), term::kColumns));
    }
  }

 private:
  using Line = term::CellRow;
  using Versions = std::pair<uint64_t, uint64_t>;

  FUZZ_UNTRACED static void CheckRow(int row, const Line& wanted, const Line& shown) {
    // The same cells look alike: most rows an update touches end up so.
    if (term::SameCells(wanted, shown)) return;
    for (int c = 1; c <= term::kColumns; ++c) {
      if (row == term::kThinRows && c == term::kColumns) continue;
      FUZZ_CHECK(term::LookAlike(wanted[c - 1], shown[c - 1]));
    }
  }

  // Both screens start blank, which looks alike.
  std::array<Versions, term::kRows> checked_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: whether the door starts with a clear (bit 0) and the
  // length of the pieces the stream is fed in.
  const bool clear_first = data[0] & 1;
  const size_t piece = std::max<size_t>(1, data[0] >> 1);
  std::string stream = clear_first ? "\x1b[2J\x1b[H" : "";
  stream.append(reinterpret_cast<const char*>(data + 1), size - 1);

  // The door writes many times between two updates of the caller's screen.
  // Every piece is fed; an update follows each one while there are few,
  // and every so many pieces on a long stream, so that a run costs a
  // bounded number of whole-screen updates however long its input.
  const size_t pieces = (stream.size() + piece - 1) / piece;
  const size_t stride = (pieces + kMaxUpdates - 1) / kMaxUpdates;

  term::ThinScreen thin;
  term::Screen short_terminal, tall_terminal;
  short_terminal.SetWindow(1, term::kThinRows);
  term::AnsiInterpreter short_ansi(short_terminal, term::kThinRows);
  term::AnsiInterpreter tall_ansi(tall_terminal);
  Alike short_alike, tall_alike;
  auto send = [&](const std::string& bytes) {
    short_ansi.Feed(bytes);
    tall_ansi.Feed(bytes);
  };
  for (size_t i = 0; i < pieces; ++i) {
    const std::string_view part = std::string_view(stream).substr(i * piece, piece);
    if ((i + 1) % stride != 0 && i + 1 != pieces) {
      send(thin.Feed(part));
      continue;
    }
    send(thin.Finish(part));
    short_alike.Check(thin, short_terminal);
    // Before the first clear the bytes pass as they are, and a taller
    // terminal scrolls them at its own bottom row.
    if (thin.Diffing()) tall_alike.Check(thin, tall_terminal);
  }
  return 0;
}
