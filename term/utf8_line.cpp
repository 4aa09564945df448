// A caller whose terminal speaks UTF-8 instead of CP437, on any line.
//
// Output is taken the way the local screen takes it: BEL, BS, HT, LF, CR and
// escape sequences are controls and pass unchanged; every other byte is a
// CP437 glyph and goes out as its Unicode character. Input is decoded: a
// character with a CP437 form is that byte, one without it is '?', and bytes
// that are not UTF-8 at all are dropped.
//
// A UTF-8 terminal is a modern one, and there "erase the whole screen"
// leaves the cursor where it was; on the local screen (and the terminals
// CP437 callers use) it also homes it. The home is sent after it, or a
// screen drawn after a clear starts wherever the last one ended.
#include "term/utf8_line.h"

#include <optional>

#include "term/cp437.h"

namespace term {
namespace {

using machine::CallerLine;

class Utf8Link final : public CallerLine {
 public:
  explicit Utf8Link(std::unique_ptr<CallerLine> inner) : inner_(std::move(inner)) {}
  ~Utf8Link() override = default;
  Utf8Link(const Utf8Link&) = delete;
  Utf8Link& operator=(const Utf8Link&) = delete;

  void Write(std::string_view bytes) override;
  int BytesWaiting() override {
    Decode();
    return static_cast<int>(decoded_.size() - read_pos_);
  }
  std::optional<uint8_t> ReadByte() override {
    if (read_pos_ == decoded_.size()) {
      Decode();
      if (read_pos_ == decoded_.size()) return std::nullopt;
    }
    return static_cast<uint8_t>(decoded_[read_pos_++]);
  }
  bool Carrier() override { return inner_->Carrier(); }
  void RaiseDtr() override { inner_->RaiseDtr(); }
  void Close() override { inner_->Close(); }
  int PollFd() const override { return inner_->PollFd(); }

 private:
  // Where the output stands in an escape sequence.
  enum class Out : uint8_t { kText, kEscape, kCsi };

  // Takes what the inner line has and decodes it.
  void Decode();
  void DecodeByte(uint8_t byte);

  std::unique_ptr<CallerLine> inner_;
  Out out_ = Out::kText;
  // The first parameter of the control sequence being sent (-1: not a
  // plain number), and whether it is complete.
  int first_param_ = 0;
  bool first_done_ = false;
  Utf8Decoder decoder_;
  std::string decoded_;
  size_t read_pos_ = 0;
};

bool IsControl(uint8_t b) {
  return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D;
}

void Utf8Link::Write(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char b : bytes) {
    // Sequences are ASCII to their final byte; a high byte inside one is
    // shown as a glyph, as it ends the sequence on the local screen too.
    if (out_ != Out::kText && b < 0x80) {
      out.push_back(static_cast<char>(b));
      if (b == 0x1B) {
        out_ = Out::kEscape;
      } else if (out_ == Out::kEscape && b == '[') {
        out_ = Out::kCsi;
        first_param_ = 0;
        first_done_ = false;
      } else if (out_ == Out::kEscape) {
        if (b >= 0x30 && b <= 0x7E) out_ = Out::kText;
      } else if (b >= 0x40 && b <= 0x7E) {
        out_ = Out::kText;
        if (b == 'J' && first_param_ == 2) out += "\x1b[H";  // ED 2 - ECMA-48 8.3.39
      } else if (b >= '0' && b <= '9') {
        if (!first_done_ && first_param_ < 1000) first_param_ = first_param_ * 10 + (b - '0');
      } else if (b == ';') {
        first_done_ = true;
      } else if (b < 0x20) {
        // C0 controls act inside a sequence and do not end it
      } else {
        first_param_ = -1;  // a private or intermediate byte: not plain ED
        first_done_ = true;
      }
      continue;
    }
    out_ = Out::kText;
    if (b == 0x1B) {
      out.push_back(static_cast<char>(b));
      out_ = Out::kEscape;
    } else if (IsControl(b) || (b >= 0x20 && b < 0x7F)) {
      out.push_back(static_cast<char>(b));
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  inner_->Write(out);
}

void Utf8Link::Decode() {
  if (read_pos_ == decoded_.size()) {
    decoded_.clear();
    read_pos_ = 0;
  }
  // Asking the inner line what is waiting may cost it a poll or an ioctl, so
  // it is asked once for each run of bytes rather than once for each byte.
  for (int waiting = inner_->BytesWaiting(); waiting > 0; waiting = inner_->BytesWaiting()) {
    for (; waiting > 0; --waiting) {
      std::optional<uint8_t> byte = inner_->ReadByte();
      if (!byte) return;
      DecodeByte(*byte);
    }
  }
}

void Utf8Link::DecodeByte(uint8_t byte) {
  // Most of what a caller types is ASCII, which outside a sequence is itself.
  if (byte < 0x80 && !decoder_.Pending()) {
    decoded_.push_back(static_cast<char>(byte));
    return;
  }
  for (bool again = true; again;) {
    std::optional<char32_t> cp = decoder_.Push(byte, &again);
    if (!cp || *cp == Utf8Decoder::kReplacement) continue;
    if (*cp < 0x80) {
      decoded_.push_back(static_cast<char>(*cp));
    } else {
      decoded_.push_back(static_cast<char>(UnicodeToCp437(*cp).value_or('?')));
    }
  }
}

}  // namespace

std::unique_ptr<CallerLine> Utf8Line(std::unique_ptr<CallerLine> inner) {
  return std::make_unique<Utf8Link>(std::move(inner));
}

}  // namespace term
