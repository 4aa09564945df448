// The PC character set (code page 437) and Unicode.
//
// Every one of the 256 codes is a glyph: 0x01-0x1F are the PC's faces, suits
// and arrows, 0x7F the house; 0x00 and 0x20 are blank. The console draws the
// glyphs as their Unicode forms, and a character the sysop types as Unicode
// comes back as its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace term {

// The Unicode form of a CP437 code (0x00 gives a blank).
char32_t Cp437ToUnicode(uint8_t code);
// The CP437 code showing a Unicode character, if there is one.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

// Appends `cp` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// A CP437 string as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

// Reads UTF-8 a byte at a time; a sequence may be split anywhere between
// calls. Malformed input (a stray continuation byte, an overlong form, a
// surrogate, a cut-off sequence) gives U+FFFD.
class Utf8Decoder {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;
  // A complete character when `byte` ends one. A byte that breaks off a
  // sequence gives the replacement and must be pushed again.
  std::optional<char32_t> Push(uint8_t byte, bool* again = nullptr);
  // True in the middle of a sequence.
  bool Pending() const { return need_ > 0; }
  void Reset() { need_ = 0; }

 private:
  char32_t cp_ = 0;
  char32_t min_ = 0;  // the smallest value the sequence's length may encode
  int need_ = 0;      // continuation bytes still to come
};

// UTF-8 in, CP437 out, incrementally: characters without a CP437 form
// become '?'.
class Utf8ToCp437 {
 public:
  std::string Feed(std::string_view utf8);

 private:
  Utf8Decoder decoder_;
};

}  // namespace term
