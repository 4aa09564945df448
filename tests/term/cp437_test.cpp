// CP437 glyphs and UTF-8 coding.
#include "term/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace term {
namespace {

TEST(Cp437, SpotGlyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xEA, U'\u03A9'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto [code, cp] : cases) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(code)), cp) << code;
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int c = 1; c < 256; ++c) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(c));
    EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << c;
    EXPECT_EQ(UnicodeToCp437(cp), std::optional<uint8_t>(static_cast<uint8_t>(c))) << c;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::optional<uint8_t>(0xE1));
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro came after the PC
}

TEST(Cp437, ToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("A\x01\xdb\xff"), "A\u263A\u2588\u00A0");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\0", 1)), " ");
}

TEST(Cp437, FromUtf8AcrossSplits) {
  const std::string text = "a\u00E9\u2588\U0001F600z";  // 'a', e-acute, full block, an emoji, 'z'
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8ToCp437 conv;
    std::string got = conv.Feed(text.substr(0, cut));
    got += conv.Feed(text.substr(cut));
    EXPECT_EQ(got, "a\x82\xdb?z") << cut;
  }
}

TEST(Cp437, MalformedUtf8) {
  struct Case {
    const char* input;
    const char* want;
  } cases[] = {
      {"\x80"
       "A",
       "?A"},  // stray continuation
      {"\xc3"
       "A",
       "?A"},                        // cut off: the breaking byte still counts
      {"\xc0\xaf", "??"},            // overlong slash: never valid lead, then stray continuation
      {"\xe0\x80\xaf", "?"},         // overlong three-byte form
      {"\xed\xa0\x80", "?"},         // a surrogate
      {"\xf5\x80\x80\x80", "????"},  // beyond Unicode
  };
  for (const Case& c : cases) {
    Utf8ToCp437 conv;
    EXPECT_EQ(conv.Feed(c.input), c.want) << c.input;
  }
}

}  // namespace
}  // namespace term
