// Bytes from the sysop's terminal (xterm, tmux, the Linux console) into PC
// key codes.
//
// Cursor and function keys arrive as escape sequences in several dialects;
// each known one becomes its PC scan code, an unknown one is dropped whole,
// never delivered in pieces. ESC followed by a letter or digit is that key
// with Alt. Text arrives as UTF-8 and becomes its CP437 code. A lone ESC is
// only known to be the Escape key once the terminal has gone quiet, so the
// console calls Flush() after a short silence.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/cp437.h"
#include "term/key.h"

namespace term {

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The next decoded key, if any.
  std::optional<Key> Next();
  // The terminal has been quiet: a lone ESC is the Escape key, ESC and a
  // partial sequence that could still have been Alt+O or Alt+[ are resolved,
  // and anything else half-read is dropped.
  void Flush();
  // True while bytes of an unfinished sequence wait for more.
  bool Pending() const { return state_ != State::kGround || utf8_.Pending(); }

 private:
  enum class State { kGround, kEscape, kCsi, kCsiLinux, kSs3, kDropChar };
  void Step(unsigned char byte);
  void GroundByte(unsigned char byte);
  void EscapeByte(unsigned char byte);
  void FinishCsi(unsigned char final);
  void FinishSs3(unsigned char final);
  void Emit(Key k) { keys_.push_back(k); }

  State state_ = State::kGround;
  std::string params_;  // parameter bytes of the CSI or SS3 being read
  Utf8Decoder utf8_;
  std::deque<Key> keys_;
};

}  // namespace term
