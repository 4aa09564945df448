// The attach protocol's reader under whatever a peer on a node socket sends.
//
// Input: one byte choosing where the stream is cut, then the stream.
// Checks: the cut changes no frame; each typed parser either refuses a
// frame or accepts what its own encoder gives back unchanged; a refused
// screen frame changes no cell; what a screen became is carried whole by
// the door's own sender to a fresh screen, whether the sender starts afresh
// or has sent the blank screen before.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "nodes/attach_protocol.h"

namespace {

namespace attach = nodes::attach;

// Reads the stream fed in two parts, cut at `cut`, and gives each frame.
template <typename Each>
void ForEachFrame(std::string_view bytes, size_t cut, const Each& each) {
  attach::FrameReader reader;
  cut = std::min(cut, bytes.size());
  for (std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)}) {
    reader.Feed(part);
    while (std::optional<attach::Message> m = reader.Next()) each(std::move(*m));
  }
}

attach::Message Reread(const std::string& frame) {
  attach::FrameReader reader;
  reader.Feed(frame);
  std::optional<attach::Message> m = reader.Next();
  FUZZ_CHECK(m.has_value());
  return *m;
}

void CheckParsers(const attach::Message& m) {
  if (auto mode = attach::ParseHello(m))
    FUZZ_CHECK(attach::ParseHello(Reread(attach::HelloFrame(*mode))) == mode);
  if (auto node = attach::ParseWelcome(m))
    FUZZ_CHECK(attach::ParseWelcome(Reread(attach::WelcomeFrame(*node))) == node);
  if (auto key = attach::ParseKey(m))
    FUZZ_CHECK(attach::ParseKey(Reread(attach::KeyFrame(*key))) == key);
  if (auto why = attach::ParseRefused(m)) {
    for (char c : *why) FUZZ_CHECK(c >= 32 && c < 127);
  }
  if (auto st = attach::ParseStatus(m)) {
    FUZZ_CHECK(attach::ParseStatus(Reread(attach::StatusFrame(*st))) == st);
  }
}

FUZZ_UNTRACED bool SameCells(const term::Screen& a, const term::Screen& b) {
  for (int r = 1; r <= term::kRows; ++r)
    if (!term::SameCells(a.Line(r), b.Line(r))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Kept between runs, so its room is reused.
  static std::vector<attach::Message> whole;
  whole.clear();
  ForEachFrame(bytes, bytes.size(), [](attach::Message m) { whole.push_back(std::move(m)); });
  size_t split = 0;
  ForEachFrame(bytes, cut, [&split](const attach::Message& m) {
    FUZZ_CHECK(split < whole.size());
    FUZZ_CHECK(whole[split].type == m.type && whole[split].payload == m.payload);
    ++split;
  });
  FUZZ_CHECK(split == whole.size());
  // The screens start as copies of one blank screen, and the sender is
  // reset rather than made anew: building 2,000 cells afresh under the
  // sanitizers costs more than a run's frames.
  static const term::Screen kBlank;
  static term::Screen screen, copy;
  static std::optional<term::Screen> before;
  screen = kBlank;
  for (size_t i = 0; i < whole.size(); ++i) {
    FUZZ_CHECK(whole[i].payload.size() <= attach::kMaxPayload);
    CheckParsers(whole[i]);
    // A refused frame leaves the screen as it was: no change counted, and
    // for a screen frame, which the reader looks into, every cell compared.
    const uint64_t version = screen.Version();
    before.reset();
    if (whole[i].type == attach::Type::Screen) before = screen;
    if (!attach::ApplyScreen(whole[i], screen)) {
      FUZZ_CHECK(screen.Version() == version);
      if (before) FUZZ_CHECK(SameCells(*before, screen));
    }
  }

  // The sender carries the screen to a terminal: on inputs of even length a
  // fresh one, which sends every cell; on odd ones one that has already sent
  // the blank screen, which sends only the runs that differ from it.
  static const attach::ScreenSender kPrimed = [] {
    attach::ScreenSender primed;
    primed.Update(kBlank);
    return primed;
  }();
  static attach::ScreenSender sender;
  if (size % 2 == 0) {
    sender.Reset();
  } else {
    sender = kPrimed;
  }
  copy = kBlank;
  const std::string update = sender.Update(screen);
  // Nothing to send is right only when the terminal's copy is the screen.
  if (!update.empty()) FUZZ_CHECK(attach::ApplyScreen(Reread(update), copy));
  FUZZ_CHECK(SameCells(screen, copy));
  FUZZ_CHECK(copy.Row() == screen.Row() && copy.Column() == screen.Column());
  FUZZ_CHECK(copy.CursorVisible() == screen.CursorVisible());
  return 0;
}
