// Text and number conversions the way the game has always shown them: upper
// case of a to z only, blank-padded fields, numbers with the leading blank of
// a non-negative value, and a forgiving decimal reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// A number as first converted to text: a leading blank for values of 0 or
// more, a minus sign otherwise; whole numbers plain, up to seven significant
// digits, exponent form beyond.
std::string NumberText(double v);
// The same without the leading blank.
std::string Digits(double v);

// Upper-cases a to z only.
std::string UpperCase(std::string_view s);
// Removes trailing blanks.
std::string TrimRight(std::string_view s);
// `s` without the characters of `blanks` at either end.
std::string_view Trim(std::string_view s, std::string_view blanks = " ");
// A whole number written in 1 to `max_length` decimal digits and nothing
// else (no sign, no blanks); nothing for any other text. `max_length` is at
// most 19, so the value always fits.
std::optional<uint64_t> ParseDigits(std::string_view text, size_t max_length);
// Pads with blanks or cuts to exactly `width` characters.
std::string PadRight(std::string_view s, size_t width);
// The text up to its first blank (the whole text if it has none).
std::string FirstWord(std::string_view s);

// The numeric value of a text as a decimal number reader takes it: leading
// blanks skipped, an optional sign, digits with one optional point and an
// optional exponent; reading stops at the first character that cannot go
// on; nothing readable gives 0.
double Val(std::string_view s);

// A control byte: below 0x20, or 0x7F. No stored name or text holds one;
// the bytes above 0x7F are CP437 characters.
constexpr bool IsControlByte(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}
// Whether `text` holds a control byte.
bool HasControlByte(std::string_view text);
// `text` with every control byte made a blank.
std::string ControlsAsBlanks(std::string_view text);

// Rounds to the nearest whole number, halves to even, clamped to int16.
int16_t ToInt16(double v);

}  // namespace machine
