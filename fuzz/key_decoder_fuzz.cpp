// The key decoder under arbitrary bytes from the sysop's terminal.
//
// Checks: bytes fed one at a time decode to the same keys as bytes fed at
// once (a sequence may be split anywhere), and after Flush nothing is left
// half-read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "term/key_decoder.h"

namespace {

std::vector<term::Key> Drain(term::KeyDecoder& d) {
  std::vector<term::Key> keys;
  while (std::optional<term::Key> k = d.Next()) keys.push_back(*k);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  term::KeyDecoder at_once;
  at_once.Feed(bytes);
  std::vector<term::Key> keys = Drain(at_once);
  at_once.Flush();
  FUZZ_CHECK(!at_once.Pending());
  std::vector<term::Key> flushed = Drain(at_once);
  keys.insert(keys.end(), flushed.begin(), flushed.end());

  term::KeyDecoder bytewise;
  std::vector<term::Key> keys2;
  for (char c : bytes) {
    bytewise.Feed(std::string_view(&c, 1));
    std::vector<term::Key> got = Drain(bytewise);
    keys2.insert(keys2.end(), got.begin(), got.end());
  }
  bytewise.Flush();
  std::vector<term::Key> got = Drain(bytewise);
  keys2.insert(keys2.end(), got.begin(), got.end());

  FUZZ_CHECK(keys == keys2);
  // A key is a character or a scan code; an extended key of code 0 would
  // read as two NULs, which no PC keyboard sends.
  for (const term::Key& k : keys) FUZZ_CHECK(!k.extended || k.code != 0);
  return 0;
}
