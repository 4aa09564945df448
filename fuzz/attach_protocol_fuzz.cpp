// The attach protocol's reader under whatever a peer on a node socket sends.
//
// Input: one byte choosing where the stream is cut, then the stream.
// Checks: the cut changes no frame; each typed parser either refuses a
// frame or accepts what its own encoder gives back unchanged; a refused
// screen frame changes no cell; what a screen became is carried whole by
// the door's own sender to a fresh screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/attach_protocol.h"

namespace {

namespace attach = platform::attach;

std::vector<attach::Message> Frames(std::string_view bytes, size_t cut) {
  attach::FrameReader reader;
  std::vector<attach::Message> out;
  cut = std::min(cut, bytes.size());
  for (std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)}) {
    reader.Feed(part);
    while (std::optional<attach::Message> m = reader.Next()) out.push_back(std::move(*m));
  }
  return out;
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

bool SameCells(const platform::Screen& a, const platform::Screen& b) {
  for (int r = 1; r <= platform::kRows; ++r)
    for (int c = 1; c <= platform::kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<attach::Message> whole = Frames(bytes, bytes.size());
  std::vector<attach::Message> split = Frames(bytes, cut);
  FUZZ_CHECK(whole.size() == split.size());
  platform::Screen screen;
  for (size_t i = 0; i < whole.size(); ++i) {
    FUZZ_CHECK(whole[i].type == split[i].type && whole[i].payload == split[i].payload);
    FUZZ_CHECK(whole[i].payload.size() <= attach::kMaxPayload);
    CheckParsers(whole[i]);
    platform::Screen before = screen;
    if (!attach::ApplyScreen(whole[i], screen)) FUZZ_CHECK(SameCells(before, screen));
  }

  attach::ScreenSender sender;
  platform::Screen copy;
  FUZZ_CHECK(attach::ApplyScreen(Reread(sender.Update(screen)), copy));
  FUZZ_CHECK(SameCells(screen, copy));
  FUZZ_CHECK(copy.Row() == screen.Row() && copy.Column() == screen.Column());
  return 0;
}
