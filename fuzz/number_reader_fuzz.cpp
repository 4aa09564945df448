// The number reader (what a caller types at a numeric prompt, and the drop
// file's numbers) and the number texts shown back.
//
// Checks: what is read is finite; shown as text and read back it is the
// same single-precision number to its seven digits; the int16 rounding
// stays in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "machine/basic_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double v = machine::Val(text);
  FUZZ_CHECK(std::isfinite(v));

  std::string shown = machine::NumberText(v);
  FUZZ_CHECK(!shown.empty() && shown.size() <= 16);
  FUZZ_CHECK(shown[0] == ' ' || shown[0] == '-');
  double back = machine::Val(shown);
  FUZZ_CHECK(std::isfinite(back));
  // Shown numbers are singles; beyond the single range the text is the
  // largest single.
  double expected = std::fabs(v) > 3.402823e38 ? std::copysign(3.402823e38, v)
                                               : static_cast<double>(static_cast<float>(v));
  FUZZ_CHECK(std::fabs(back - expected) <= 1e-6 * std::fabs(expected) + 1e-45);

  int16_t rounded = machine::ToInt16(v);
  if (std::fabs(v) < 32000) FUZZ_CHECK(std::fabs(rounded - v) <= 0.5);
  return 0;
}
