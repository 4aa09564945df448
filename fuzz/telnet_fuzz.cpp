// The telnet layer under whatever a client sends.
//
// Input: one byte choosing where the stream is cut, then the stream.
// Checks: the cut changes neither the data nor the replies; every reply is
// one whole negotiation (IAC, WILL/WONT/DO/DONT, option); there is never
// more data than input, nor a reply for each byte a client could use to
// make the door talk without end; data the door escapes for the wire (CRs
// aside, which telnet pairs) comes back unchanged through a fresh layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "machine/telnet.h"

namespace {

using machine::Telnet;

void CheckReplies(const std::string& replies) {
  FUZZ_CHECK(replies.size() % 3 == 0);
  for (size_t i = 0; i < replies.size(); i += 3) {
    FUZZ_CHECK(static_cast<uint8_t>(replies[i]) == Telnet::kIac);
    uint8_t verb = static_cast<uint8_t>(replies[i + 1]);
    FUZZ_CHECK(verb >= Telnet::kWill && verb <= Telnet::kDont);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = std::min<size_t>(data[0], in.size());

  Telnet whole;
  std::string greeting = whole.Greeting();
  CheckReplies(greeting);
  std::string data1, replies1;
  whole.Feed(in, data1, replies1);
  CheckReplies(replies1);
  FUZZ_CHECK(data1.size() <= in.size());
  // Each reply answers one three-byte negotiation, and each option has a
  // budget of answers.
  FUZZ_CHECK(replies1.size() <= in.size());
  FUZZ_CHECK(replies1.size() <= 3 * 16 * 256);

  Telnet pieces;
  pieces.Greeting();
  std::string data2, replies2;
  pieces.Feed(in.substr(0, cut), data2, replies2);
  pieces.Feed(in.substr(cut), data2, replies2);
  FUZZ_CHECK(data1 == data2);
  FUZZ_CHECK(replies1 == replies2);
  for (int option = 0; option < 256; ++option) {
    uint8_t o = static_cast<uint8_t>(option);
    FUZZ_CHECK(whole.LocalOn(o) == pieces.LocalOn(o));
    FUZZ_CHECK(whole.RemoteOn(o) == pieces.RemoteOn(o));
  }
  // Only what the door agreed to can be on.
  for (int option = 0; option < 256; ++option) {
    uint8_t o = static_cast<uint8_t>(option);
    bool ours = o == Telnet::kEcho || o == Telnet::kSga || o == Telnet::kBinary;
    bool theirs = o == Telnet::kSga || o == Telnet::kBinary;
    if (!ours) FUZZ_CHECK(!whole.LocalOn(o));
    if (!theirs) FUZZ_CHECK(!whole.RemoteOn(o));
  }

  std::string plain(in);
  std::erase(plain, '\r');
  Telnet fresh;
  std::string back, replies3;
  fresh.Feed(Telnet::Escape(plain), back, replies3);
  FUZZ_CHECK(back == plain);
  FUZZ_CHECK(replies3.empty());
  return 0;
}
