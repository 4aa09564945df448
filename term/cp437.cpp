// Code page 437 glyph table and UTF-8 coding.
#include "term/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace term {
namespace {

// Converts between CP437 bytes, Unicode code points and UTF-8. One glyph table indexed by byte
// serves the way out; a sorted reverse table, built from it at compile time, serves the way back.
// Incoming UTF-8 passes through a decoder that keeps its state between calls, so a character may
// arrive split over two feeds.
constexpr char32_t kGlyphs[] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 256 glyphs plus the literal's terminating zero make 257.
static_assert(std::size(kGlyphs) == 257, "one glyph per code");

// Look-alikes people type for a few of the Greek and symbol glyphs.
constexpr std::pair<char32_t, uint8_t> kAlternatives[] = {
    {U'\u03B2', 0xE1},  // Greek beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2126', 0xEA},  // ohm sign for omega
    {U'\u2211', 0xE4},  // n-ary sum for sigma
    {U'\u2208', 0xEE},  // element-of for epsilon
    {U'\u03D5', 0xED},  // the other phi
};

struct ReverseEntry {
  char32_t cp;
  uint8_t code;
  constexpr bool operator<(const ReverseEntry& o) const { return cp < o.cp; }
};

// Code 0 is left out because its glyph is a space: U+0020 must map back to 0x20 alone. The sort is
// what lets UnicodeToCp437 search by halves.
constexpr auto BuildReverse() {
  std::array<ReverseEntry, 255 + std::size(kAlternatives)> r{};
  size_t n = 0;
  for (int c = 1; c < 256; ++c) r[n++] = {kGlyphs[c], static_cast<uint8_t>(c)};
  for (auto [cp, code] : kAlternatives) r[n++] = {cp, code};
  std::sort(r.begin(), r.end());
  return r;
}
constexpr auto kReverse = BuildReverse();

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  return kGlyphs[code];
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ReverseEntry{cp, 0});
  if (it == kReverse.end() || it->cp != cp) return std::nullopt;
  return it->code;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no valid UTF-8 form.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = Utf8Decoder::kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+2588, the full block, becomes E2 96 88.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Three bytes is the most any glyph in the table takes.
  out.reserve(cp437.size() * 3);
  for (unsigned char c : cp437) AppendUtf8(out, Cp437ToUnicode(c));
  return out;
}

// Returns nothing while a sequence is incomplete. When `again` is set, the byte was not consumed
// and the caller must push it once more.
std::optional<char32_t> Utf8Decoder::Push(uint8_t byte, bool* again) {
  if (again) *again = false;
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      cp_ = (cp_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return std::nullopt;
      // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
      if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) return kReplacement;
      return cp_;
    }
    // The sequence was cut off; the byte starts something new.
    need_ = 0;
    if (again) *again = true;
    return kReplacement;
  }
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    cp_ = byte & 0x1F;
    need_ = 1;
    min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    cp_ = byte & 0x0F;
    need_ = 2;
    min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    cp_ = byte & 0x07;
    need_ = 3;
    min_ = 0x10000;
  } else {
    return kReplacement;  // a continuation byte out of place, or never valid
  }
  return std::nullopt;
}

std::string Utf8ToCp437::Feed(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    bool again = false;
    std::optional<char32_t> cp = decoder_.Push(static_cast<uint8_t>(utf8[i]), &again);
    // Steps back so the loop gives the same byte to the decoder, which now expects a fresh start
    // and cannot ask again. At index 0 the unsigned wrap is undone by the loop's increment.
    if (again) --i;
    if (!cp) continue;
    // ASCII bypasses the reverse table, which holds glyphs rather than control codes: a carriage
    // return would otherwise become '?'.
    if (*cp < 0x80) {
      out.push_back(static_cast<char>(*cp));
    } else {
      out.push_back(static_cast<char>(UnicodeToCp437(*cp).value_or('?')));
    }
  }
  return out;
}

}  // namespace term
