// The attach protocol: what a running door and a sysop's attached terminal
// say to each other over the node's console socket.
//
// Every message is a frame: one type byte, a payload length of two bytes
// (little-endian, at most kMaxPayload) and the payload. Both ends validate
// every frame; a frame that breaks a rule ends the connection, so nothing
// half-understood is ever acted on.
//
//   Hello     terminal -> door   version, mode (attach or status)
//   Welcome   door -> terminal   version, node number (2 bytes)
//   Refused   door -> terminal   a reason in plain text
//   Screen    door -> terminal   cursor row, column, flags (bit 0 cursor
//                                shown, bit 1 bell), then runs of changed
//                                cells: row, column, count, count x (glyph,
//                                attribute)
//   Key       terminal -> door   extended flag, code
//   Status    door -> terminal   the node's line for `vorrel --nodes`
//   RunShell  door -> terminal   the sysop's Alt+D: start the shell there
//   ShellDone terminal -> door   that shell has ended
//   Ended     door -> terminal   the caller's session is over
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/key.h"
#include "term/screen.h"

namespace nodes::attach {

using term::Attribute;
using term::Cell;
using term::kColumns;
using term::Key;
using term::kRows;
using term::Screen;

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 3;
// Room for a whole screen (25 runs of 80 cells) in one frame, and some.
inline constexpr size_t kMaxPayload = 8192;

enum class Type : uint8_t {
  Hello = 1,
  Welcome,
  Refused,
  Screen,
  Key,
  Status,
  RunShell,
  ShellDone,
  Ended,
};

enum class Mode : uint8_t { Attach = 1, Status = 2 };

struct Message {
  Type type = Type::Hello;
  std::string payload;
};

// One frame of the given type.
std::string Frame(Type type, std::string_view payload = {});

// Cuts a byte stream into frames. Once a frame breaks a rule (unknown type,
// too long) the reader stays broken and yields nothing more.
class FrameReader {
 public:
  void Feed(std::string_view bytes);
  std::optional<Message> Next();
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

std::string HelloFrame(Mode mode);
std::optional<Mode> ParseHello(const Message& m);
std::string WelcomeFrame(int node);
std::optional<int> ParseWelcome(const Message& m);
std::string KeyFrame(Key key);
std::optional<Key> ParseKey(const Message& m);
// A reason, cut to a line of printable ASCII.
std::string RefusedFrame(std::string_view reason);
std::optional<std::string> ParseRefused(const Message& m);

// One node as `vorrel --nodes` lists it.
struct NodeStatus {
  int node = 0;
  std::string caller;  // as the door holds it (CP437 bytes), control bytes replaced
  std::string line;    // "serial", "telnet socket", "socket", "standard I/O", "local"
  int maze = 0;
  int room = 0;
  int minutes_left = 0;
  int idle_seconds = 0;
  bool attached = false;
  bool operator==(const NodeStatus&) const = default;
};
std::string StatusFrame(const NodeStatus& status);
std::optional<NodeStatus> ParseStatus(const Message& m);

// The door's side of the screen: remembers what the attached terminal has
// been sent, so each update carries only the cells that changed.
class ScreenSender {
 public:
  // The next Update sends every cell.
  void Reset() { valid_ = false; }
  // A Screen frame with what changed since the last one, or empty when
  // nothing did.
  std::string Update(const Screen& screen);

 private:
  std::array<std::array<Cell, kColumns>, kRows> sent_{};
  bool valid_ = false;
  int row_ = 0, column_ = 0;
  bool visible_ = false;
  uint64_t bells_ = 0;
  uint64_t version_ = 0;  // the screen's version when last compared
};

// The terminal's side: applies a Screen frame to its copy of the door's
// screen. A frame that breaks a rule (a run outside the screen, a
// cut-off cell) changes nothing and gives false.
bool ApplyScreen(const Message& m, Screen& screen);

// The PC attribute as one byte (foreground, background << 4, blink << 7) and back.
uint8_t AttributeByte(Attribute a);
Attribute ByteAttribute(uint8_t b);

}  // namespace nodes::attach
