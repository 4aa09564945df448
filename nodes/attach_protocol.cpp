// The attach protocol's frames (see attach_protocol.h).
#include "nodes/attach_protocol.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace nodes::attach {
namespace {

// Each limit is used on both sides: the maker of a frame cuts text to it, and the parser refuses
// anything longer, so a frame made here is never refused for its length.
constexpr size_t kMaxReason = 200;
constexpr size_t kMaxCaller = 64;
constexpr size_t kMaxLineKind = 20;
constexpr uint8_t kCursorShown = 1, kBell = 2;
constexpr size_t kRunHeader = 3;

// The cast keeps bytes above 127 from turning negative where char is signed, which would upset the
// range checks and shifts below. The caller has to know that i is inside s.
uint8_t Byte(std::string_view s, size_t i) {
  return static_cast<uint8_t>(s[i]);
}

// Printable ASCII only: what the other end sends is never shown raw.
std::string Printable(std::string_view text, size_t limit) {
  std::string out;
  // One character goes out for each one in, so the length stays within limit. A newline becomes
  // '?', which keeps a Status field on its own line.
  for (char c : text.substr(0, limit)) out.push_back(c >= 32 && c < 127 ? c : '?');
  return out;
}

// A whole decimal number of at most nine digits.
std::optional<int> Number(std::string_view text) {
  // The limit counts the minus sign too. The largest value is 999999999, so n below cannot
  // overflow a 32-bit int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  // A lone "-" ends here.
  if (text.empty()) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

}  // namespace

// A payload over kMaxPayload is cut without a word, so callers must stay within it. The length
// goes low byte first: 300 is sent as 0x2c, 0x01.
std::string Frame(Type type, std::string_view payload) {
  std::string out;
  size_t n = std::min(payload.size(), kMaxPayload);
  out.reserve(kHeaderSize + n);
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(n & 0xff));
  out.push_back(static_cast<char>(n >> 8));
  out.append(payload.substr(0, n));
  return out;
}

void FrameReader::Feed(std::string_view bytes) {
  if (broken_) return;
  // What has been read already goes before the buffer grows again.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // Erasing only once at least half has been read means that no more bytes are moved than were
    // consumed: with 600 of 1000 read, 400 move.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

// Nothing comes back both for a frame still incomplete and for a broken stream; Broken() tells
// them apart. One Feed may complete several frames, so call this until it gives nothing.
std::optional<Message> FrameReader::Next() {
  if (broken_ || buffer_.size() - start_ < kHeaderSize) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  const uint8_t type = Byte(rest, 0);
  const size_t length = Byte(rest, 1) | static_cast<size_t>(Byte(rest, 2)) << 8;
  // The header is judged before its payload arrives, so an overlong frame is never waited for. The
  // range test needs Type's values to run without gaps from Hello to Ended; a type added after
  // Ended must move the upper bound.
  if (type < static_cast<uint8_t>(Type::Hello) || type > static_cast<uint8_t>(Type::Ended) ||
      length > kMaxPayload) {
    broken_ = true;
    buffer_.clear();
    start_ = 0;
    return std::nullopt;
  }
  // start_ stays put, so the same header is read again after the next Feed.
  if (rest.size() < kHeaderSize + length) return std::nullopt;
  Message m{static_cast<Type>(type), std::string(rest.substr(kHeaderSize, length))};
  start_ += kHeaderSize + length;
  return m;
}

std::string HelloFrame(Mode mode) {
  // The braces make a string of exactly these two bytes; with parentheses it would be a count and
  // a fill character.
  return Frame(Type::Hello, std::string{static_cast<char>(kVersion), static_cast<char>(mode)});
}

std::optional<Mode> ParseHello(const Message& m) {
  if (m.type != Type::Hello || m.payload.size() != 2 || Byte(m.payload, 0) != kVersion)
    return std::nullopt;
  const uint8_t mode = Byte(m.payload, 1);
  if (mode != static_cast<uint8_t>(Mode::Attach) && mode != static_cast<uint8_t>(Mode::Status))
    return std::nullopt;
  return static_cast<Mode>(mode);
}

// Only the low 16 bits of the node number travel, low byte first.
std::string WelcomeFrame(int node) {
  return Frame(Type::Welcome,
               std::string{static_cast<char>(kVersion), static_cast<char>(node & 0xff),
                           static_cast<char>((node >> 8) & 0xff)});
}

std::optional<int> ParseWelcome(const Message& m) {
  if (m.type != Type::Welcome || m.payload.size() != 3 || Byte(m.payload, 0) != kVersion)
    return std::nullopt;
  int node = Byte(m.payload, 1) | Byte(m.payload, 2) << 8;
  if (node < 1) return std::nullopt;
  return node;
}

std::string KeyFrame(Key key) {
  return Frame(Type::Key,
               std::string{static_cast<char>(key.extended ? 1 : 0), static_cast<char>(key.code)});
}

std::optional<Key> ParseKey(const Message& m) {
  if (m.type != Type::Key || m.payload.size() != 2 || Byte(m.payload, 0) > 1) return std::nullopt;
  Key k{Byte(m.payload, 1), Byte(m.payload, 0) == 1};
  // An extended key of code 0 would read as two NULs, which no keyboard sends.
  if (k.extended && k.code == 0) return std::nullopt;
  return k;
}

std::string RefusedFrame(std::string_view reason) {
  return Frame(Type::Refused, Printable(reason, kMaxReason));
}

// The text is cleaned again here, as the other end may not have done so.
std::optional<std::string> ParseRefused(const Message& m) {
  if (m.type != Type::Refused || m.payload.size() > kMaxReason) return std::nullopt;
  return Printable(m.payload, kMaxReason);
}

// Eight fields, one to a line, in the order ParseStatus reads them: 2, Bo, serial, 1, 14, 30, 5,
// 1. Control bytes in the caller's name become spaces, because a newline there would shift the
// later fields. Bytes above 127 stay, being CP437 letters.
std::string StatusFrame(const NodeStatus& s) {
  std::string caller = s.caller.substr(0, kMaxCaller);
  for (char& c : caller) {
    if (static_cast<uint8_t>(c) < 32 || c == 127) c = ' ';
  }
  std::string text = std::to_string(s.node) + "\n" + caller + "\n" +
                     Printable(s.line, kMaxLineKind) + "\n" + std::to_string(s.maze) + "\n" +
                     std::to_string(s.room) + "\n" + std::to_string(s.minutes_left) + "\n" +
                     std::to_string(s.idle_seconds) + "\n" + (s.attached ? "1" : "0");
  return Frame(Type::Status, text);
}

std::optional<NodeStatus> ParseStatus(const Message& m) {
  if (m.type != Type::Status) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = m.payload;
  for (;;) {
    size_t nl = rest.find('\n');
    // Without a newline nl is npos and substr takes all that is left. A trailing newline adds an
    // empty ninth field, which the count below refuses.
    fields.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (fields.size() != 8 || fields[1].size() > kMaxCaller || fields[2].size() > kMaxLineKind)
    return std::nullopt;
  NodeStatus s;
  std::optional<int> numbers[5] = {Number(fields[0]), Number(fields[3]), Number(fields[4]),
                                   Number(fields[5]), Number(fields[6])};
  for (const auto& n : numbers) {
    if (!n) return std::nullopt;
  }
  if (*numbers[0] < 1 || (fields[7] != "0" && fields[7] != "1")) return std::nullopt;
  // StatusFrame has replaced these bytes already, so one found here breaks the protocol and the
  // whole status is refused.
  for (char c : fields[1]) {
    if (static_cast<uint8_t>(c) < 32 || c == 127) return std::nullopt;
  }
  s.node = *numbers[0];
  s.caller = std::string(fields[1]);
  s.line = Printable(fields[2], kMaxLineKind);
  s.maze = *numbers[1];
  s.room = *numbers[2];
  s.minutes_left = *numbers[3];
  s.idle_seconds = *numbers[4];
  s.attached = fields[7] == "1";
  return s;
}

// Foreground 14 on background 1 with blink gives 14 + 16 + 128 = 158. The background has only
// three bits, since the top one is blink.
uint8_t AttributeByte(Attribute a) {
  return static_cast<uint8_t>((a.foreground & 15) | (a.background & 7) << 4 | (a.blink ? 128 : 0));
}

Attribute ByteAttribute(uint8_t b) {
  return Attribute{static_cast<uint8_t>(b & 15), static_cast<uint8_t>((b >> 4) & 7),
                   (b & 128) != 0};
}

namespace {

// A run: row, column, length, then each cell's glyph and attribute byte.
void AddRun(std::string& runs, int row, int column, std::span<const Cell> cells) {
  size_t at = runs.size();
  runs.resize(at + kRunHeader + cells.size() * 2);
  runs[at++] = static_cast<char>(row);
  runs[at++] = static_cast<char>(column);
  runs[at++] = static_cast<char>(cells.size());
  for (const Cell& cell : cells) {
    runs[at++] = static_cast<char>(cell.ch);
    runs[at++] = static_cast<char>(AttributeByte(cell.attr));
  }
}

}  // namespace

// The cursor's position is not part of the first test, so a move alone is sent only if it changes
// Version(). Several bells between two updates ring once, and those before the first full screen
// not at all. A column past the last is cut to it, because ApplyScreen refuses a cursor outside
// the screen.
std::string ScreenSender::Update(const Screen& screen) {
  const int row = screen.Row(), column = std::min(screen.Column(), kColumns);
  const bool visible = screen.CursorVisible();
  const bool bell = valid_ && screen.Bells() != bells_;
  // An unchanged screen is not compared cell by cell: the door presents it
  // at every wait.
  if (valid_ && screen.Version() == version_ && !bell && visible == visible_) return {};
  version_ = screen.Version();
  std::string runs;
  for (int r = 1; r <= kRows; ++r) {
    const auto& line = screen.Line(r);
    auto& sent = sent_[r - 1];
    if (!valid_) {
      // Nothing sent yet: the whole row is one run.
      AddRun(runs, r, 1, std::span<const Cell>(line));
      sent = line;
      continue;
    }
    if (SameCells(line, sent)) continue;
    int c = 1;
    while (c <= kColumns) {
      if (sent[c - 1] == line[c - 1]) {
        ++c;
        continue;
      }
      // A run goes on over single unchanged cells: a new run costs more.
      int end = c;
      // An unchanged cell costs two bytes and a run header three, so a gap of one is bridged and a
      // gap of two ends the run. With columns 5, 7 and 10 changed, the runs are 5 to 7 and 10
      // alone.
      for (int k = c; k <= kColumns; ++k) {
        if (!(sent[k - 1] == line[k - 1])) {
          end = k;
        } else if (k - end >= 2) {
          break;
        }
      }
      const size_t n = static_cast<size_t>(end) - static_cast<size_t>(c) + 1;
      AddRun(runs, r, c, std::span<const Cell>(line).subspan(static_cast<size_t>(c - 1), n));
      // From here on these cells count as sent. The frame must reach the terminal, or Reset must
      // be called, else later updates leave them out.
      std::copy_n(line.begin() + (c - 1), n, sent.begin() + (c - 1));
      c = end + 1;
    }
  }
  // The version can change while cells and cursor end up as they were; then there is nothing to
  // send.
  if (valid_ && runs.empty() && !bell && row == row_ && column == column_ && visible == visible_)
    return {};
  valid_ = true;
  row_ = row;
  column_ = column;
  visible_ = visible;
  bells_ = screen.Bells();
  std::string payload{static_cast<char>(row), static_cast<char>(column),
                      static_cast<char>((visible ? kCursorShown : 0) | (bell ? kBell : 0))};
  return Frame(Type::Screen, payload + runs);
}

bool ApplyScreen(const Message& m, Screen& screen) {
  if (m.type != Type::Screen || m.payload.size() < 3) return false;
  const std::string_view p = m.payload;
  const int row = Byte(p, 0), column = Byte(p, 1), flags = Byte(p, 2);
  if (row < 1 || row > kRows || column < 1 || column > kColumns || flags > 3) return false;
  // Every run is checked before any is applied.
  for (size_t i = 3; i < p.size();) {
    if (p.size() - i < kRunHeader) return false;
    const int r = Byte(p, i), c = Byte(p, i + 1), n = Byte(p, i + 2);
    // A run may touch the last column but not pass it: with 80 columns, c = 79 allows n = 2 and
    // not 3. This also keeps n within the run array of the second pass.
    if (r < 1 || r > kRows || c < 1 || n < 1 || c + n - 1 > kColumns) return false;
    const size_t cells = static_cast<size_t>(n) * 2;
    // The header check above keeps this unsigned subtraction from wrapping.
    if (p.size() - i - kRunHeader < cells) return false;
    i += kRunHeader + cells;
  }
  for (size_t i = 3; i < p.size();) {
    const int r = Byte(p, i), c = Byte(p, i + 1), n = Byte(p, i + 2);
    std::array<Cell, kColumns> run;
    for (int k = 0; k < n; ++k) {
      const size_t at = i + kRunHeader + static_cast<size_t>(k) * 2;
      run[static_cast<size_t>(k)] = Cell{Byte(p, at), ByteAttribute(Byte(p, at + 1))};
    }
    screen.WriteCells(r, c, std::span<const Cell>(run.data(), static_cast<size_t>(n)));
    i += kRunHeader + static_cast<size_t>(n) * 2;
  }
  // The cursor is placed after the cells, so the frame's position is the one that stands.
  screen.MoveTo(row, column);
  screen.ShowCursor((flags & kCursorShown) != 0);
  if (flags & kBell) screen.Print("\a");
  return true;
}

}  // namespace nodes::attach
