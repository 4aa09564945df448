// A caller whose terminal speaks UTF-8: what the caller types is decoded
// into CP437 bytes, and what the door sends is encoded as UTF-8.
//
// Input: one byte choosing where the typed bytes are cut, then bytes used
// both as what the caller types and as what the door sends.
// Checks: the cut changes nothing read; no more bytes come out than went
// in; the door's output is well-formed UTF-8, and read back by a UTF-8 line
// it is the door's bytes again (up to a NUL shown as a blank and the
// cursor home after a whole-screen erase).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "machine/caller_line.h"
#include "machine/caller_links.h"
#include "term/cp437.h"
#include "term/utf8_line.h"
#include "tests/support/fake_line.h"

namespace {

struct Link {
  test_support::FakeLine* inner;
  std::unique_ptr<machine::CallerLine> line;
};

Link MakeLink() {
  auto fake = std::make_unique<test_support::FakeLine>();
  test_support::FakeLine* inner = fake.get();
  return {inner, term::Utf8Line(std::move(fake))};
}

// The harness's own loops and compares are left untraced: run on every
// byte, they would cost more than the line they drive.
FUZZ_UNTRACED std::string ReadAll(machine::CallerLine& line, size_t expected) {
  std::string out;
  out.reserve(expected);
  // As the door reads: what is waiting, then whatever has come since.
  while (int waiting = line.BytesWaiting()) {
    for (; waiting > 0; --waiting) {
      std::optional<uint8_t> b = line.ReadByte();
      FUZZ_CHECK(b.has_value());
      out.push_back(static_cast<char>(*b));
    }
  }
  FUZZ_CHECK(!line.ReadByte().has_value());
  return out;
}

// What a caller's screen makes of bytes, up to the differences above.
FUZZ_UNTRACED std::string Shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Compared byte by byte: a string compare here is a memcmp per byte,
    // which the fuzzer intercepts and traces.
    if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '[' && bytes[i + 2] == 'H') {
      i += 2;
      continue;
    }
    out.push_back(bytes[i] == '\0' ? ' ' : bytes[i]);
  }
  return out;
}

// Whether the door's output is whole, well-formed UTF-8 with nothing the
// decoder has to replace.
FUZZ_UNTRACED bool WellFormed(std::string_view wire) {
  term::Utf8Decoder check;
  for (unsigned char b : wire) {
    bool again = false;
    std::optional<char32_t> cp = check.Push(b, &again);
    if (again || (cp && *cp == term::Utf8Decoder::kReplacement)) return false;
  }
  return !check.Pending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = std::min<size_t>(data[0], bytes.size());

  Link whole = MakeLink();
  whole.inner->Type(bytes);
  std::string typed = ReadAll(*whole.line, bytes.size());
  FUZZ_CHECK(typed.size() <= bytes.size());

  Link pieces = MakeLink();
  pieces.inner->Type(bytes.substr(0, cut));
  std::string typed2 = ReadAll(*pieces.line, bytes.size());
  pieces.inner->Type(bytes.substr(cut));
  typed2 += ReadAll(*pieces.line, bytes.size() - cut);
  FUZZ_CHECK(typed == typed2);

  Link out = MakeLink();
  out.line->Write(bytes);
  const std::string& wire = out.inner->sent;
  FUZZ_CHECK(WellFormed(wire));

  // A NUL is a blank glyph in text but passes as it is inside an escape
  // sequence, and a whole-screen erase gains a cursor home (as the local
  // screen homes on it); apart from those the door's bytes come back.
  Link back = MakeLink();
  back.inner->Type(wire);
  FUZZ_CHECK(Shown(ReadAll(*back.line, wire.size())) == Shown(bytes));
  return 0;
}
