// UTF-8 over any caller's line: glyphs out as Unicode, typed characters in
// as their CP437 bytes.
#include "term/utf8_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_line.h"
#include "tests/support/read_until.h"

namespace term {
namespace {

using machine::CallerLine;
using test_support::FakeLine;
using test_support::ReadLine;

TEST(Utf8Line, SendsGlyphsAsUtf8AndControlsAndSequencesUnchanged) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine* wire = fake.get();
  auto line = Utf8Line(std::move(fake));
  line->Write("\x1b[1;33m\xdb\xb0 Hi\x01\r\n\x07\x08\x09\x1b[12;40H\xc4\x7f\x1b[K");
  EXPECT_EQ(wire->TakeSent(),
            "\x1b[1;33m\u2588\u2591 Hi\u263a\r\n\x07\x08\x09\x1b[12;40H\u2500\u2302\x1b[K");
}

// The whole-screen erase homes the cursor on the local screen; a UTF-8
// terminal needs to be told.
TEST(Utf8Line, WholeScreenEraseAlsoHomes) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine* wire = fake.get();
  auto line = Utf8Line(std::move(fake));
  line->Write("\x1b[2J\xdb");
  EXPECT_EQ(wire->TakeSent(), "\x1b[2J\x1b[H\u2588");
  line->Write("\x1b[");  // cut between two writes
  line->Write("2J");
  EXPECT_EQ(wire->TakeSent(), "\x1b[2J\x1b[H");
  line->Write("\x1b[J\x1b[1J\x1b[12J\x1b[?2J\x1b[3;2J\x1b[2K");
  EXPECT_EQ(wire->TakeSent(), "\x1b[J\x1b[1J\x1b[12J\x1b[?2J\x1b[3;2J\x1b[2K");
}

TEST(Utf8Line, ReadsUtf8AsCp437) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine* wire = fake.get();
  auto line = Utf8Line(std::move(fake));
  // e-acute, the euro sign (no CP437 form), a stray 0xFF, a sequence broken
  // off by a letter, an arrow key's escape sequence.
  wire->Type(
      "\xc3\xa9\xe2\x82\xac\xff\xe2\x96"
      "A\x1b[A\r");
  EXPECT_EQ(line->BytesWaiting(), 7);
  EXPECT_EQ(ReadLine(*line, 7), "\x82?A\x1b[A\r");

  // A character cut between reads is one byte once it is whole.
  wire->Type("\xe2");
  EXPECT_EQ(line->BytesWaiting(), 0);
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  wire->Type("\x96\x88");
  EXPECT_EQ(line->BytesWaiting(), 1);
  EXPECT_EQ(line->ReadByte(), 0xdb);
}

// What the door sends, typed back by the caller, is the same bytes again:
// every glyph has its own Unicode form.
TEST(Utf8Line, EveryGlyphRoundTrips) {
  std::string glyphs;
  for (int b = 1; b < 256; ++b) {
    if (b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1B) continue;
    glyphs.push_back(static_cast<char>(b));
  }
  auto out = std::make_unique<FakeLine>();
  FakeLine* out_wire = out.get();
  auto sender = Utf8Line(std::move(out));
  sender->Write(glyphs);

  auto in = std::make_unique<FakeLine>();
  in->Type(out_wire->TakeSent());
  auto line = Utf8Line(std::move(in));
  EXPECT_EQ(ReadLine(*line, glyphs.size()), glyphs);
}

// Asking a real line what is waiting is a poll or an ioctl: a burst of typing
// is taken with one question, not one a byte, and what arrives while it is
// being taken is taken too.
TEST(Utf8Line, AsksTheLineOnceForEachBurst) {
  struct Counting final : CallerLine {
    FakeLine line;
    int asked = 0;
    void Write(std::string_view bytes) override { line.Write(bytes); }
    int BytesWaiting() override {
      ++asked;
      return line.BytesWaiting();
    }
    std::optional<uint8_t> ReadByte() override { return line.ReadByte(); }
    bool Carrier() override { return true; }
    void RaiseDtr() override {}
    void Close() override {}
    int PollFd() const override { return -1; }
  };
  auto counting = std::make_unique<Counting>();
  Counting* inner = counting.get();
  auto line = Utf8Line(std::move(counting));
  inner->line.Type(std::string(200, 'x') + "\xc3\xa9");
  inner->line.on_read = [&](size_t at) {
    if (at == 100) inner->line.Type("\xe2\x96\x88!");
  };
  EXPECT_EQ(line->BytesWaiting(), 203);
  EXPECT_LE(inner->asked, 3);
  EXPECT_EQ(ReadLine(*line, 203), std::string(200, 'x') + "\x82\xdb!");
}

TEST(Utf8Line, PassesTheLineThrough) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine* wire = fake.get();
  auto line = Utf8Line(std::move(fake));
  wire->carrier = false;
  EXPECT_FALSE(line->Carrier());
  line->RaiseDtr();
  line->Close();
  EXPECT_TRUE(wire->dtr_raised);
  EXPECT_TRUE(wire->closed);
}

}  // namespace
}  // namespace term
