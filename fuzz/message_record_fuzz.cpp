// A message record ("VORREL.MSG") of arbitrary bytes.
//
// Checks: every text field comes out at its width, the record re-encodes to
// 287 bytes, and that encoding decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "players/messages.h"

namespace {

bool Same(const players::MessageRecord& a, const players::MessageRecord& b) {
  return a.MessageTo == b.MessageTo && a.MessageFrom == b.MessageFrom &&
         a.MessageTime == b.MessageTime && a.MessageDate == b.MessageDate &&
         a.MessageLine1 == b.MessageLine1 && a.MessageLine2 == b.MessageLine2 &&
         a.MessageLine3 == b.MessageLine3 && a.MessageNumber == b.MessageNumber;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  players::MessageRecord m = players::DecodeMessage(bytes);

  FUZZ_CHECK(m.MessageTo.size() == 20 && m.MessageFrom.size() == 20);
  FUZZ_CHECK(m.MessageTime.size() == 8 && m.MessageDate.size() == 10);
  FUZZ_CHECK(m.MessageLine1.size() == 75 && m.MessageLine2.size() == 75 &&
             m.MessageLine3.size() == 75);

  std::string encoded = players::EncodeMessage(m);
  FUZZ_CHECK(encoded.size() == players::kMessageRecordLength);
  FUZZ_CHECK(Same(players::DecodeMessage(encoded), m));
  // The texts are stored back byte for byte: only the number may be mended.
  if (size >= players::kMessageRecordLength) {
    FUZZ_CHECK(encoded.compare(0, 283, bytes.substr(0, 283)) == 0);
  }
  return 0;
}
