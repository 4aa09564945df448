// Terminal key sequences onto PC scan codes.
#include "term/key_decoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace term {
namespace {

constexpr unsigned char kEsc = 0x1B;

// PC scan codes of the letter keys, for Alt+letter.
constexpr std::array<uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};
constexpr uint8_t kAltDigitScan = 120;  // Alt+1 .. Alt+9, then Alt+0 = 129

// The PC's scan codes of one key with no modifier, Shift, Ctrl and Alt;
// 0 where the PC has no such key (then the unmodified key is delivered for
// Shift, and the key is dropped for Ctrl and Alt).
struct KeyCodes {
  uint8_t plain, shift, ctrl, alt;
};

// F1..F12.
constexpr KeyCodes FunctionKey(int n) {
  if (n <= 10) {
    return {static_cast<uint8_t>(58 + n), static_cast<uint8_t>(83 + n),
            static_cast<uint8_t>(93 + n), static_cast<uint8_t>(103 + n)};
  }
  return {static_cast<uint8_t>(122 + n), static_cast<uint8_t>(124 + n),
          static_cast<uint8_t>(126 + n), static_cast<uint8_t>(128 + n)};
}

constexpr KeyCodes kUp{scan::kUp, 0, 141, 152};
constexpr KeyCodes kDown{scan::kDown, 0, 145, 160};
constexpr KeyCodes kRight{scan::kRight, 0, 116, 157};
constexpr KeyCodes kLeft{scan::kLeft, 0, 115, 155};
constexpr KeyCodes kHome{scan::kHome, 0, 119, 151};
constexpr KeyCodes kEnd{scan::kEnd, 0, 117, 159};
constexpr KeyCodes kPageUp{scan::kPageUp, 0, 132, 153};
constexpr KeyCodes kPageDown{scan::kPageDown, 0, 118, 161};
constexpr KeyCodes kInsert{scan::kInsert, 0, 146, 162};
constexpr KeyCodes kDelete{scan::kDelete, 0, 147, 163};

// CSI n ~ (vt220, the Linux console, tmux, rxvt).
struct TildeKey {
  int number;
  KeyCodes codes;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHome},
    {2, kInsert},
    {3, kDelete},
    {4, kEnd},
    {5, kPageUp},
    {6, kPageDown},
    {7, kHome},
    {8, kEnd},
    {11, FunctionKey(1)},
    {12, FunctionKey(2)},
    {13, FunctionKey(3)},
    {14, FunctionKey(4)},
    {15, FunctionKey(5)},
    {17, FunctionKey(6)},
    {18, FunctionKey(7)},
    {19, FunctionKey(8)},
    {20, FunctionKey(9)},
    {21, FunctionKey(10)},
    {23, FunctionKey(11)},
    {24, FunctionKey(12)},
};
// The Linux console and rxvt send Shift+F3..F10 as keys of their own; their
// Shift+F1 and F2 coincide with xterm's F11 and F12, which win.
constexpr std::pair<int, int> kShiftedTildeKeys[] = {
    {25, 3}, {26, 4}, {28, 5}, {29, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10},
};

// CSI/SS3 final letters of the cursor keys and xterm's F1..F4.
struct FinalKey {
  unsigned char final;
  KeyCodes codes;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'P', FunctionKey(1)},
    {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
};

// Parameters of a CSI: numbers separated by ';', a missing one as 0.
std::vector<int> Numbers(const std::string& params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (out.back() < 10000) out.back() = out.back() * 10 + (c - '0');
    } else {
      return {};  // private markers and the like: no key of ours
    }
  }
  return out;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); 0 or 1 none.
std::optional<Key> WithModifier(const KeyCodes& k, int modifier) {
  uint8_t code = 0;
  switch (modifier) {
    case 0:
    case 1:
      code = k.plain;
      break;
    case 2:
      code = k.shift ? k.shift : k.plain;
      break;
    case 3:
      code = k.alt;
      break;
    case 5:
      code = k.ctrl;
      break;
  }
  if (code == 0) return std::nullopt;
  return Extended(code);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (unsigned char b : bytes) Step(b);
}

std::optional<Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Flush() {
  if (state_ == State::kEscape) {
    Emit(Plain(27));
  } else if (state_ == State::kSs3 && params_.empty()) {
    Emit(Extended(kLetterScan['O' - 'A']));  // ESC O was Alt+O after all
  }
  state_ = State::kGround;
  params_.clear();
  utf8_.Reset();
}

void KeyDecoder::Step(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      GroundByte(byte);
      return;
    case State::kEscape:
      EscapeByte(byte);
      return;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) {
        params_.push_back(static_cast<char>(byte));
      } else if (byte == '[' && params_.empty()) {
        state_ = State::kCsiLinux;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        FinishCsi(byte);
      } else {
        // Not a sequence after all: drop what was read, then take the byte afresh.
        state_ = State::kGround;
        GroundByte(byte);
      }
      return;
    case State::kCsiLinux:
      // The Linux console's F1..F5: ESC [ [ A .. E.
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        Emit(Extended(FunctionKey(byte - 'A' + 1).plain));
      } else if (byte < 0x20 || byte >= 0x7F) {
        GroundByte(byte);
      }
      return;
    case State::kSs3:
      if (byte >= '0' && byte <= '9') {
        params_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        FinishSs3(byte);
      } else {
        state_ = State::kGround;
        GroundByte(byte);
      }
      return;
    case State::kDropChar: {
      bool again = false;
      std::optional<char32_t> cp = utf8_.Push(byte, &again);
      if (cp) state_ = State::kGround;
      if (again) GroundByte(byte);
      return;
    }
  }
}

void KeyDecoder::GroundByte(unsigned char byte) {
  if (utf8_.Pending() || byte >= 0x80) {
    bool again = false;
    std::optional<char32_t> cp = utf8_.Push(byte, &again);
    if (again) {
      GroundByte(byte);
      return;
    }
    if (cp) {
      if (std::optional<uint8_t> code = UnicodeToCp437(*cp)) Emit(Plain(*code));
    }
    return;
  }
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      params_.clear();
      return;
    case '\r':
    case '\n':
      Emit(Plain(13));
      return;
    case 0x7F:
    case 0x08:
      Emit(Plain(8));
      return;
    case 0x00:
      return;  // Ctrl+Space: no PC character of its own
    default:
      Emit(Plain(byte));
  }
}

void KeyDecoder::EscapeByte(unsigned char byte) {
  state_ = State::kGround;
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == kEsc) {
    // Two ESCs: the first was the Escape key, the second starts anew.
    Emit(Plain(27));
    state_ = State::kEscape;
  } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
    Emit(Extended(kLetterScan[(byte | 0x20) - 'a']));
  } else if (byte >= '1' && byte <= '9') {
    Emit(Extended(static_cast<uint8_t>(kAltDigitScan + byte - '1')));
  } else if (byte == '0') {
    Emit(Extended(kAltDigitScan + 9));
  } else if (byte >= 0x80) {
    // Alt with a non-ASCII character: no PC key; swallow the whole character.
    state_ = State::kDropChar;
    utf8_.Reset();
    Step(byte);
  }
  // Alt with anything else has no PC key and is dropped.
}

void KeyDecoder::FinishCsi(unsigned char final) {
  std::vector<int> n = Numbers(params_);
  params_.clear();
  if (n.empty() || n.size() > 2) return;
  int modifier = n.size() == 2 ? n[1] : 0;
  std::optional<Key> key;
  if (final == '~') {
    for (const TildeKey& t : kTildeKeys) {
      if (t.number == n[0]) key = WithModifier(t.codes, modifier);
    }
    for (auto [number, f] : kShiftedTildeKeys) {
      if (number == n[0] && modifier <= 1) key = Extended(FunctionKey(f).shift);
    }
  } else if (n[0] <= 1) {
    for (const FinalKey& f : kFinalKeys) {
      if (f.final == final) key = WithModifier(f.codes, modifier);
    }
  }
  if (key) Emit(*key);
}

void KeyDecoder::FinishSs3(unsigned char final) {
  // Old xterms put the modifier straight after the O: ESC O 2 P is Shift+F1.
  int modifier = params_.empty() ? 0 : std::stoi(params_.substr(0, 4));
  params_.clear();
  for (const FinalKey& f : kFinalKeys) {
    if (f.final == final) {
      if (std::optional<Key> key = WithModifier(f.codes, modifier)) Emit(*key);
      return;
    }
  }
  if (modifier > 1) return;
  // The keypad in application mode.
  if (final == 'M') {
    Emit(Plain(13));
  } else if (final >= 'j' && final <= 'y') {
    Emit(Plain(static_cast<uint8_t>("*+,-./0123456789"[final - 'j'])));
  }
}

}  // namespace term
