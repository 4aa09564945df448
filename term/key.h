// PC key codes: a plain key is one character; a function or cursor key is a
// zero followed by its scan code.
#pragma once

#include <cstdint>
#include <string>

namespace term {

struct Key {
  uint8_t code = 0;       // the character, or the scan code of an extended key
  bool extended = false;  // true: a zero followed by `code`
  bool operator==(const Key&) const = default;
  // The key as the two-character or one-character text of a PC keyboard read.
  std::string Text() const {
    return extended ? std::string{'\0', static_cast<char>(code)}
                    : std::string(1, static_cast<char>(code));
  }
};

// Codes of the plain keys the programs act on.
namespace plain {
inline constexpr uint8_t kBell = 7;       // Ctrl+G
inline constexpr uint8_t kBackspace = 8;  // Ctrl+H
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEscape = 27;
// The DEL character, which many terminals send for Backspace; the Delete
// key is the extended key scan::kDelete.
inline constexpr uint8_t kRubOut = 127;
}  // namespace plain

// Scan codes of the extended keys both programs use.
namespace scan {
inline constexpr uint8_t kAltR = 19;
inline constexpr uint8_t kAltD = 32;
inline constexpr uint8_t kAltC = 46;
inline constexpr uint8_t kAltH = 35;
inline constexpr uint8_t kAltL = 38;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kF7 = 65;
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
}  // namespace scan

inline Key Plain(uint8_t c) {
  return Key{c, false};
}
inline Key Extended(uint8_t scan_code) {
  return Key{scan_code, true};
}

}  // namespace term
