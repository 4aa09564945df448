// The sysop's terminal: shows the Screen and reads the sysop's keys as PC
// key codes. Nothing a caller typed ever reaches the terminal as raw bytes:
// only the Screen's cells are drawn, each CP437 glyph as its Unicode form.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "term/key.h"
#include "term/screen.h"

namespace term {

// One keyboard of the sysop's: the console's own terminal, or another
// terminal the sysop has attached to the session. A wait polls every
// keyboard's descriptor together with the caller's line, then reads each.
class SysopKeyboard {
 public:
  virtual ~SysopKeyboard() = default;
  // The next key, without waiting.
  virtual std::optional<Key> PollKey() = 0;
  // A descriptor to poll for keys, or -1 (no terminal, or one that has gone).
  virtual int PollFd() const = 0;
  // True once the keyboard's terminal has hung up: no key can come from it.
  virtual bool Gone() const { return false; }
};

class Console : public SysopKeyboard {
 public:
  // True when there is no sysop terminal (or it has gone): the Screen is
  // still kept, nothing is drawn and no keys are read.
  virtual bool Headless() const = 0;
  // Draws what changed on the Screen since the last call.
  virtual void Present(const Screen& screen) = 0;
  // Hands the terminal back in its normal mode (for a shell), showing the
  // rows of `shown` above its cursor as they stand there, and takes it again.
  virtual void Suspend(const Screen& shown) = 0;
  virtual void Resume() = 0;
  // Whether the terminal shows at least 80x25.
  virtual bool BigEnough() const { return true; }
};

// A console whose keys come from several keyboards (the node console: its
// own terminal and the sysop's terminals attached to the node), told apart
// so that a chat can end when the keyboard that opened it leaves.
class SharedKeyboards {
 public:
  virtual ~SharedKeyboards() = default;
  // Which keyboard gave the key PollKey returned last: 0 the terminal's own,
  // any other number a sysop's terminal attached to the node.
  virtual int LastKeyboard() const = 0;
  // Whether that keyboard is still there (an attached terminal may leave).
  virtual bool KeyboardPresent(int keyboard) const = 0;
};

// The console of the real terminal on standard input and output, through
// ncurses; headless when standard output is not a terminal or `headless`.
class TerminalConsole : public Console {
 public:
  // Shows a line below the 25 rows when the terminal has a 26th; empty clears it.
  virtual void SetFooter(std::string_view text) = 0;
};
std::unique_ptr<TerminalConsole> MakeTerminalConsole(bool headless);

}  // namespace term
